#!/usr/bin/env bash
# Builds the libFuzzer targets in build-fuzz and runs each of them on a copy of
# its seed corpus.
#   bash scripts/fuzz.sh [seconds per target, default 600] [target ...]
# Targets: feed article ini relay settings (default: all). FUZZ_JOBS=N runs N targets at
# once (default 1). Exits non-zero when any target found a crash, a hang, a
# sanitizer report or ran out of memory; the finding stays in the printed
# working folder, to be kept under fuzz/regressions/<target>/.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-600}
shift $(( $# > 0 ? 1 : 0 ))
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(feed article ini relay settings)
jobs=${FUZZ_JOBS:-1}
build=${FUZZ_BUILD_DIR:-build-fuzz}

case "$seconds" in
  ''|*[!0-9]*) echo "usage: bash scripts/fuzz.sh [seconds per target] [target ...]" >&2; exit 2 ;;
esac
for t in "${targets[@]}"; do
  [ -d "fuzz/corpus/$t" ] || { echo "unknown target: $t" >&2; exit 2; }
done

missing=()
command -v clang++-14 >/dev/null || missing+=(clang-14)
dpkg -s libclang-rt-14-dev >/dev/null 2>&1 || missing+=(libclang-rt-14-dev)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update && $sudo apt-get install -y --no-install-recommends "${missing[@]}" || exit 1
fi

CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKIVO_BUILD_FUZZERS=ON -DKIVO_BUILD_TESTS=OFF -DKIVO_SANITIZE=address,undefined >/dev/null || exit 1
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}" || exit 1

work=$(mktemp -d "${TMPDIR:-/tmp}/kivo-fuzz.XXXXXX")
echo "working folder: $work"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
lsan=fuzz/lsan.supp
[ -f "$lsan" ] && export LSAN_OPTIONS="suppressions=$root/$lsan${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

max_len() {
  case "$1" in
    feed|article) echo 16384 ;;
    *) echo 8192 ;;
  esac
}

run_one() {
  local t=$1 dir=$work/$1
  mkdir -p "$dir/corpus" "$dir/findings"
  cp fuzz/corpus/"$t"/* "$dir/corpus/"
  local dict=()
  [ -f "fuzz/dict/$t.dict" ] && dict=(-dict="$root/fuzz/dict/$t.dict")
  # The ini and settings targets save a file per input; on a RAM disk the syncs cost nothing.
  local scratch=${TMPDIR:-/tmp}
  [ -d /dev/shm ] && [ -w /dev/shm ] && scratch=/dev/shm
  TMPDIR=$scratch "$root/$build/fuzz/fuzz_$t" "$dir/corpus" "${dict[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$(max_len "$t")" \
    -artifact_prefix="$dir/findings/" -print_final_stats=1 >"$dir/log.txt" 2>&1
  echo $? >"$dir/rc"
}

running=0
for t in "${targets[@]}"; do
  run_one "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

status=0
for t in "${targets[@]}"; do
  dir=$work/$t
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log.txt" | tail -1)
  corpus=$(find "$dir/corpus" -type f | wc -l)
  findings=$(find "$dir/findings" -type f | wc -l)
  if [ "$(cat "$dir/rc")" = 0 ] && [ "$findings" -eq 0 ]; then
    echo "fuzz_$t: ok, ${runs:-?} runs, corpus $corpus inputs"
  else
    status=1
    what=$(grep -m1 -oE 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer|UndefinedBehaviorSanitizer)[^(]*|runtime error:.*|check failed:.*' "$dir/log.txt")
    echo "fuzz_$t: FOUND ${what:-a problem} after ${runs:-?} runs; inputs in $dir/findings, log $dir/log.txt"
  fi
done
exit $status
