#!/usr/bin/env bash
# Builds the Debian package from the build folder (setting up and building
# first) and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh >&2
scripts/build.sh >&2
cd "${BUILD_DIR:-build}"
cpack -G DEB >&2
deb=$(ls -t ./*.deb | head -n 1)
echo "$(pwd)/${deb#./}"
