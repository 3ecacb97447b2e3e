#!/usr/bin/env bash
# Configures and builds into the given directory (default: build). Extra arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
shift || true
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON
cmake -S . -B "$dir" -DKAVRELO_WERROR="$werror" "$@"
cmake --build "$dir" -j"$(nproc)"
