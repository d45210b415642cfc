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
# A simulated instrument on port 1 (ORVANE_SIM_PRESET picks another), so that the
# actions have something to talk to; it leaves the port map when the program ends.
"${BUILD_DIR:-build}/bin/orvane-sim" --preset "${ORVANE_SIM_PRESET:-efis-r4}" --port 1 &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null || true' EXIT
"${BUILD_DIR:-build}/bin/orvane-support"
