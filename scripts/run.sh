#!/usr/bin/env bash
# Sets up, builds and starts the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: no display; start it under a virtual one with: xvfb-run -a scripts/run.sh" >&2
  exit 1
fi
exec "${BUILD_DIR:-build}/bin/orvane-support"
