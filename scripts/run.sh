#!/usr/bin/env bash
# Sets up the machine, builds Kavrelo and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
KAVRELO_TARGET=kavrelo scripts/build.sh build
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found; starting Kavrelo on a virtual X server (xvfb-run)." >&2
  exec xvfb-run -a -s "-screen 0 1600x900x24" build/app/kavrelo
fi
exec build/app/kavrelo
