#!/usr/bin/env bash
# Sets up the machine, builds Kavrelo and runs the whole test suite headless.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh "$@"
scripts/build.sh build
export QT_QPA_PLATFORM=offscreen
cd build
ctest --output-on-failure -j"$(nproc)"
