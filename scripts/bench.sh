#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, builds the benchmarks and runs them all:
# the refresh side by side with Newsboat in alternating rounds (with its
# process start and callgrind instruction counts),
# the archive at 1,000,000 rows, the archive grid and the search at 1,000,000
# and 10,000,000 rows (the search beside SQLite's trigram query), the ticker's start-up
# and memory offscreen, and the window's longest stall under heavy input;
# last, the refresh in the ticker's window beside the GUI feed readers under
# Xvfb (scripts/bench-peers.sh).
# Each figure is printed beside its goal. Every step is
# bounded in time; a step that fails or runs over is reported and the others
# still run. Optional: the number of runs per figure (at least 5).
set -uo pipefail
cd "$(dirname "$0")/.."
runs=${1:-5}
bash scripts/install-deps.sh || exit 1
extra=()
for p in newsboat valgrind; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || extra+=("$p")
done
if [ ${#extra[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${extra[@]}" || exit 1
fi
bash scripts/build.sh kivo_bench_compare kivo_refresh_once kivo_bench_archive kivo_bench_archivegrid \
  kivo_bench_startup kivo_bench_stall kivo_bench_toolbar || exit 1
bench=${BUILD_DIR:-build}/bench
export http_proxy= https_proxy= HTTP_PROXY= HTTPS_PROXY= no_proxy=127.0.0.1,localhost

failed=0
step() {
  local limit=$1; shift
  echo "== $*"
  local start=$SECONDS
  timeout --kill-after=10 "$limit" "$@"
  local rc=$?
  echo "-- $(basename "$1"): $((SECONDS - start)) s"
  if [ $rc -ne 0 ]; then
    echo "!! $1: Abbruch mit Status $rc" >&2
    failed=1
  fi
}

# Newsboat reads its cache of up to 1,000,000 items at each of its runs.
step 3600 "$bench/kivo_bench_compare" "$runs"
step 900 "$bench/kivo_bench_archive" 1000000 "$runs"
step 900 "$bench/kivo_bench_archivegrid" 1000000 "$runs"
# The search at ten times the size: the fill alone takes about ten minutes.
step 3600 "$bench/kivo_bench_archivegrid" 10000000 3
step 900 "$bench/kivo_bench_startup" "$runs"
step 1800 "$bench/kivo_bench_stall" "$runs"
step 1500 "$bench/kivo_bench_toolbar" "$runs"
step 3600 bash scripts/bench-peers.sh "$runs"
exit $failed
