#!/usr/bin/env bash
# Instructions per ranging frame, both threads counted: callgrind over the in-process run of the
# real window, collecting only inside the GUI side's hand-in (processReceivedBytes, which also
# shows what the link handed over) and the link's own handling (LinkSession::feed, on its thread).
# Run from the build folder:  ../bench/instructions.sh [PAGE...]   (default: every page)
set -euo pipefail
frames=10000
pages=("$@")
[[ ${#pages[@]} -eq 0 ]] && pages=(serial position config curves struct)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for page in "${pages[@]}"; do
  valgrind --tool=callgrind --collect-atstart=no \
    "--toggle-collect=SerialConfigPageController::processReceivedBytes(QByteArray const&)" \
    "--toggle-collect=uwb::LinkSession::feed(QByteArray const&, bool)" \
    --callgrind-out-file="$out/cg.$page" ./bench/bench_e2e --frames "$frames" --page "$page" \
    >"$out/run.$page" 2>&1
  ir=$(awk '/^summary:/ {print $2}' "$out/cg.$page")
  cut=$(awk '/^ranging frames/ {print $3}' "$out/run.$page")
  awk -v p="$page" -v ir="$ir" -v n="$cut" 'BEGIN {printf "%-9s %d instructions per ranging frame (%d Ir / %d frames)\n", p, ir / n, ir, n}'
done
