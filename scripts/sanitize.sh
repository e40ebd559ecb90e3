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
build=$(cd "$build" && pwd)

asan="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1"
asan+=":strict_init_order=1:detect_odr_violation=2"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:report_error_type=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"

# Chromium, inside QtWebEngineCore, frees some of its objects (when a page
# goes away) with a size smaller than they were allocated with, which ASan
# reports as new-delete-type-mismatch with a stack wholly inside the library. That check is turned off
# only for the tests that run Chromium in their own process: those linking
# QtWebEngine and those starting the program itself.
#
# The tests on an X server (run under xvfb-run, or starting Xvfb themselves)
# draw with OpenGL through Mesa's software driver, which Mesa loads with
# dlopen and unloads when the display closes, before LeakSanitizer looks: what
# only the driver's own data still pointed to then counts as leaked, in an
# unknown module that no suppression can name. For these tests the driver is
# loaded with the program, so it stays until the end and nothing of it leaks.
webengine=()
xserver=()
others=()
while read -r name; do
  exe=$(find "$build/tests" -type f -name "$name" -perm -u+x -print -quit)
  if grep -rhF "add_test([=[$name]=]" "$build/tests" --include=CTestTestfile.cmake | grep -q 'xvfb-run' \
     || { [ -n "$exe" ] && strings -a -e l "$exe" | grep -qx 'Xvfb'; }; then
    xserver+=("$name")
  # The program's path is compiled into its tests as a UTF-16 string literal.
  elif [ -n "$exe" ] && { readelf -d "$exe" | grep -q 'libQt6WebEngineCore' \
                          || strings -a -e l "$exe" | grep -qxF "$build/src/app/KivoVorlix"; }; then
    webengine+=("$name")
  else
    others+=("$name")
  fi
done < <(cd "$build" && ctest -N | sed -n 's/^ *Test *#[0-9]*: //p')
gl_driver=$(find /usr/lib -path '*/dri/swrast_dri.so' -print -quit 2>/dev/null || true)

alternation() { local IFS='|'; echo "^($*)\$"; }

status=0
reported=0
pattern='ERROR: (AddressSanitizer|LeakSanitizer)|WARNING: AddressSanitizer|runtime error:'
# run <ASAN_OPTIONS> <names to leave out> [ctest arguments...]
run() {
  local options=$1 skip=$2
  shift 2
  local log=$build/Testing/Temporary/LastTest.log
  rm -f "$log"
  (cd "$build" && ASAN_OPTIONS=$options ctest --output-on-failure --parallel "$jobs" -E "$skip" "$@") || status=1
  # LastTest.log holds the whole output of every test that ran, passed or not.
  if [ -f "$log" ] && grep -Eq "$pattern" "$log"; then
    echo "Sanitizer reports:" >&2
    grep -En "$pattern" "$log" >&2
    reported=1
  fi
}

[ ${#others[@]} -eq 0 ] || run "$asan" "$(alternation "${webengine[@]:-^$}" "${xserver[@]:-^$}")" "$@"
[ ${#webengine[@]} -eq 0 ] || run "$asan:new_delete_type_mismatch=0" "$(alternation "${others[@]:-^$}" "${xserver[@]:-^$}")" "$@"
if [ ${#xserver[@]} -gt 0 ]; then
  # Loaded ahead of the sanitizer's runtime: the order check is off for these.
  LD_PRELOAD=$gl_driver run "$asan:new_delete_type_mismatch=0:verify_asan_link_order=0" \
    "$(alternation "${others[@]:-^$}" "${webengine[@]:-^$}")" "$@"
fi

[ "$reported" -eq 0 ] || status=1
exit "$status"
