#!/usr/bin/env bash
# Builds the Debian package kavrelo_<version>_<arch>.deb (release build, programs only) and
# prints its path. Install it with: sudo apt install ./build-package/kavrelo_<version>_<arch>.deb
# Usage: scripts/package.sh [BUILD_DIR]   (default: build-package)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --package
dir="${1:-build-package}"
scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=Release -DKAVRELO_BUILD_TESTS=OFF -DKAVRELO_BUILD_BENCH=OFF
rm -f "$dir"/kavrelo_*.deb
(cd "$dir" && cpack -G DEB >cpack.log 2>&1) || { cat "$dir/cpack.log" >&2; exit 1; }
ls "$dir"/kavrelo_*.deb
