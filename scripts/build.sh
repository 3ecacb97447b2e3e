#!/usr/bin/env bash
# Configures and builds into the given directory (default: build). Extra arguments go to cmake.
# KAVRELO_TARGET builds one target only (the program, say) instead of everything; KAVRELO_JOBS
# sets the parallel jobs (default: one per processor).
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build}"
shift || true
jobs="${KAVRELO_JOBS:-$(nproc)}"
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON
cmake -S . -B "$dir" -DKAVRELO_WERROR="$werror" "$@"
if [[ -n "${KAVRELO_TARGET:-}" ]]; then
  cmake --build "$dir" -j"$jobs" --target "$KAVRELO_TARGET"
else
  cmake --build "$dir" -j"$jobs"
fi
