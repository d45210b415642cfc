#!/usr/bin/env bash
# Builds the window tests with ThreadSanitizer into build-tsan/ (or $BUILD_DIR)
# and runs them: a data race or a lock-order inversion in our code fails the
# run. They are where the program has two threads, the window's and the
# link's; the other tests run the engine on one. Qt's own libraries are not
# instrumented; what TSan cannot see inside them is listed in scripts/tsan.supp.
# --build-only builds without running.
set -euo pipefail
cd "$(dirname "$0")/.."
export BUILD_DIR=${BUILD_DIR:-build-tsan}
flags="-fsanitize=thread -fno-omit-frame-pointer"
BUILD_TARGETS="gui_tests orvane-sim orvane_data" scripts/build.sh -DORVANE_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
[ "${1:-}" = --build-only ] && exit 0
cd "$BUILD_DIR"
export TSAN_OPTIONS="suppressions=$OLDPWD/scripts/tsan.supp halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 600 -L gui
