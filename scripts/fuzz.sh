#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) in build-fuzz and runs each on its corpus.
#   scripts/fuzz.sh --smoke      a few seconds per target (CI)
#   scripts/fuzz.sh [SECONDS]    SECONDS per target (default 600)
#   scripts/fuzz.sh [SECONDS] TARGET...   only the named targets (e.g. Datalog)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=600
if [[ "${1:-}" == "--smoke" ]]; then
  seconds=5
  shift
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  targets=(VerifyPackage ChecklistImage Datalog LockdownRecord SettingsFile ChecklistFile FirmwareConfig Receiver Datamap)
fi

build=${FUZZ_BUILD_DIR:-build-fuzz}
BUILD_DIR=$build BUILD_TARGETS="${targets[*]/#/fuzz_}" scripts/build.sh -DCMAKE_CXX_COMPILER=clang++ \
  -DORVANE_FUZZ=ON -DORVANE_SANITIZE=ON -DORVANE_BUILD_TESTS=OFF -DORVANE_BUILD_BENCH=OFF -DORVANE_BUILD_GUI=OFF

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
for target in "${targets[@]}"; do
  # New inputs go to a scratch folder; the committed seeds stay as they are.
  work="$build/corpus/$target"
  mkdir -p "$work" "$build/artifacts/$target"
  echo "== fuzz_$target: ${seconds}s"
  log="$build/artifacts/$target/last.log"
  status=0
  "$build/fuzz/fuzz_$target" "$work" "fuzz/corpus/$target" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/$target/" >"$log" 2>&1 || status=$?
  grep -E 'DONE|stat::number_of_executed_units|ERROR|SUMMARY' "$log" | tail -5 || true
  if [[ $status -ne 0 ]]; then
    tail -40 "$log" >&2
    echo "fuzz_$target failed (status $status); the input is in $build/artifacts/$target/" >&2
    exit "$status"
  fi
done
