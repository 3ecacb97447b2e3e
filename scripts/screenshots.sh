#!/usr/bin/env bash
# Takes the README's screenshots from the real program while the module simulator streams to
# it: docs/screenshots/serial.png, position.png, curves.png, structdebug.png and config.png.
# Usage: scripts/screenshots.sh [OUTPUT_DIR]   (default: docs/screenshots; builds first)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build >/dev/null
out="${1:-docs/screenshots}"
mkdir -p "$out"
work="$(mktemp -d)"
sim_pid=
cleanup() {
  if [[ -n "$sim_pid" ]] && kill -0 "$sim_pid" 2>/dev/null; then kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# shot NAME TAB WAIT_MS [SIMULATOR OPTIONS...] [-- SHOT OPTIONS...]: a fresh simulator, the
# window opened on its terminal, a PNG after WAIT_MS of streaming.
shot() {
  local name="$1" tab="$2" wait_ms="$3"
  shift 3
  local sim_args=() shot_args=()
  while [[ $# -gt 0 && "$1" != "--" ]]; do sim_args+=("$1"); shift; done
  [[ $# -gt 0 ]] && shift
  shot_args=("$@")
  build/tools/kavrelo-module-sim --seed 7 "${sim_args[@]}" >"$work/sim.out" 2>"$work/sim.err" &
  sim_pid=$!
  local port=
  for _ in $(seq 50); do
    port="$(head -n 1 "$work/sim.out")"
    [[ -n "$port" ]] && break
    sleep 0.1
  done
  [[ -n "$port" ]] || { cat "$work/sim.err" >&2; echo "simulator printed no terminal" >&2; exit 1; }
  tools/screenshot.sh "$out/$name.png" --tab "$tab" --wait "$wait_ms" --port "$port" "${shot_args[@]}" 2>"$work/shot.err" ||
    { cat "$work/shot.err" >&2; exit 1; }
  kill "$sim_pid"
  wait "$sim_pid" 2>/dev/null || true
  sim_pid=
  echo "$out/$name.png"
}

shot serial 0 3000 --rate 20 --peers 3 --text-every 15
shot position 1 5000 --rate 50 --peers 3 -- --map-grid 2
shot curves 3 15000 --rate 50 --peers 3 -- --select comboBoxCurveTag:1
shot structdebug 4 3000 --rate 20 --peers 3 --ext-every 4
shot config 2 3000 --rate 5 --peers 2 -- --click pushButtonReadUwbConfig
