#!/usr/bin/env bash
# Start-up of the program against a plain Qt window with one label: both started in turn on one
# X display, each timed from its start to its first mapped window (bench_firstwindow), medians of
# the rounds and their ratio. Run from the build folder:
#   ../bench/startup.sh [ROUNDS]            (default 7; the first round of each is a warm-up)
# Uses $DISPLAY when set, else starts its own Xvfb (1920 x 1080).
set -euo pipefail
rounds="${1:-7}"
program="${KAVRELO_PROGRAM:-./app/kavrelo}"
plain="${KAVRELO_PLAIN:-./bench/bench_plainwindow}"
probe=./bench/bench_firstwindow
for f in "$program" "$plain" "$probe"; do
  [[ -x "$f" ]] || { echo "startup.sh: $f not built (run from the build folder)" >&2; exit 1; }
done

xvfb_pid=
if [[ -z "${DISPLAY:-}" ]]; then
  for n in $(seq 90 140); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    break
  done
  for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X${DISPLAY#:} ]] && break; sleep 0.05; done
fi
trap '[[ -n "$xvfb_pid" ]] && kill "$xvfb_pid"' EXIT
export QT_QPA_PLATFORM=xcb
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"

times_program=()
times_plain=()
for round in $(seq 0 "$rounds"); do
  p=$("$probe" "$program" | awk '/^run/ {print $3}')
  q=$("$probe" "$plain" | awk '/^run/ {print $3}')
  [[ $round -eq 0 ]] && continue # warm-up: font and library caches
  times_program+=("$p")
  times_plain+=("$q")
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
mp=$(median "${times_program[@]}")
mq=$(median "${times_plain[@]}")
echo "program      ${times_program[*]} ms: median $mp ms"
echo "plain window ${times_plain[*]} ms: median $mq ms"
awk -v p="$mp" -v q="$mq" 'BEGIN {printf "ratio        %.2f\n", p / q}'
