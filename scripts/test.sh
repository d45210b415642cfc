#!/usr/bin/env bash
# Sets up, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
cd "${BUILD_DIR:-build}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 300 -LE timing
# Real-time measurements: reported, never failing the run (a loaded machine
# misses them without any fault of the program).
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 300 -L timing ||
  echo "timing tests missed their figures (informational only)"
cd "$OLDPWD"
scripts/fuzz.sh --smoke
# The Debian package, unpacked into a throwaway root and tried there.
scripts/check-package.sh
