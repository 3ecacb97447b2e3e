#!/usr/bin/env bash
# Starts the program's main window under Xvfb and writes a PNG of it.
# Usage: tools/screenshot.sh OUTPUT.png [--tab N] [--wait MS] [--port PATH] [--map-grid N] [--click NAME]... [--select NAME:INDEX]... [--grab NAME] [--replay FILE]
# Build first (scripts/build.sh); BUILD_DIR selects another build directory.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
shot="${BUILD_DIR:-$here/build}/tools/kavrelo-shot"
[[ -x "$shot" ]] || { echo "kavrelo-shot not built: run scripts/build.sh first" >&2; exit 1; }
exec xvfb-run -a -s "-screen 0 1600x900x24" "$shot" "$@"
