#!/usr/bin/env bash
# Configures and builds into the given directory (default: build). Extra arguments go to cmake.
# KAVRELO_TARGET builds one target only (the program, say) instead of everything.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
shift || true
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON
cmake -S . -B "$dir" -DKAVRELO_WERROR="$werror" "$@"
if [[ -n "${KAVRELO_TARGET:-}" ]]; then
  cmake --build "$dir" -j"$(nproc)" --target "$KAVRELO_TARGET"
else
  cmake --build "$dir" -j"$(nproc)"
fi
