#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in
# ./build-asan (or $BUILD_DIR) and runs the whole test suite under them.
# Fails when a test fails or when the output of any test (or of a program a
# test starts) holds a sanitizer report. Extra arguments go to ctest,
# e.g. -R tst_archivestore.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BUILD_DIR:-build-asan}
jobs=${JOBS:-2}

bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIVO_SANITIZE=address,undefined > /dev/null
cmake --build "$build" -- -j "$jobs"

supp=$root/tests/sanitizers
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:detect_odr_violation=2"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:report_error_type=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"

status=0
(cd "$build" && ctest --output-on-failure --parallel "$jobs" "$@") || status=$?

# LastTest.log holds the whole output of every test that ran, passed or not.
log=$build/Testing/Temporary/LastTest.log
pattern='ERROR: (AddressSanitizer|LeakSanitizer)|WARNING: AddressSanitizer|runtime error:'
if [ -f "$log" ] && grep -Eq "$pattern" "$log"; then
  echo "Sanitizer reports in $log:" >&2
  grep -En "$pattern" "$log" >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
