#!/usr/bin/env bash
# The ticker's refresh from its toolbar beside Debian's GUI feed readers (RSS
# Guard, Liferea, Akregator) on one X display: installs the readers and the X
# tools that are missing, builds kivo_bench_peers and runs it under Xvfb with
# the openbox window manager and a D-Bus session bus of its own. Each program
# keeps its feed list and database in a private home folder inside the
# benchmark's temporary folder. Optional: the number of rounds (at least 5).
set -uo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-5}
missing=()
for p in rssguard liferea akregator xdotool xvfb xauth x11-utils openbox dbus libglib2.0-bin; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends \
    "${missing[@]}" || exit 1
fi
bash scripts/build.sh kivo_bench_peers || exit 1
bench=$(realpath "${BUILD_DIR:-build}/bench/kivo_bench_peers")
export http_proxy= https_proxy= HTTP_PROXY= HTTPS_PROXY= no_proxy=127.0.0.1,localhost

# The window manager gives the windows their place and the focus that a key
# press goes to; it ends with the display. What the bus and the services it
# starts say about themselves is left out of the output.
xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" dbus-run-session -- bash -c '
  openbox > /dev/null 2>&1 &
  for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.1; done
  "$0" "$1"
' "$bench" "$rounds" 2> >(grep --line-buffered -v -E '^dbus-daemon\[|^SpiRegistry|XDG_RUNTIME_DIR' >&2)
