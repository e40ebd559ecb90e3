#!/usr/bin/env bash
# Makes docs/screenshot.png: the ticker as a fresh install shows it, under
# Xvfb with the openbox window manager and a system tray (trayer), refreshed
# against the fixture feeds served on loopback.
# With --popup it starts the ticker hidden in the tray instead and captures
# the new-headline popup and the blinking tray icon (docs/popup.png).
# Needs a build in ./build (scripts/test.sh or scripts/run.sh makes one).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-$root/build}
mode=window
if [ "${1:-}" = "--popup" ]; then mode=popup; shift; fi
default_out=$root/docs/screenshot.png
[ "$mode" = popup ] && default_out=$root/docs/popup.png
out=${1:-$default_out}
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

"$build/tests/support/kivo_fixtureserver" "$root/tests/fixtures/feeds" > "$work/server.out" &
for _ in $(seq 50); do grep -q '^PORT ' "$work/server.out" 2>/dev/null && break; sleep 0.1; done
port=$(awk '/^PORT /{print $2}' "$work/server.out")
[ -n "$port" ] || { echo "Fixture-Server startet nicht" >&2; exit 1; }

mkdir -p "$work/home/data"
# A fresh install: only the feed hosts point to the fixtures, every setting
# has its default; for the popup the ticker starts hidden in the tray.
{
  [ "$mode" = popup ] && printf '[SETUP]\nstartmini=1\n\n'
  cat <<INI
[HOSTS]
HeiseHost=127.0.0.1:$port
GolemHost=127.0.0.1:$port
PcweltHost=127.0.0.1:$port
CbaseHost=127.0.0.1:$port
ProductHomePage=http://127.0.0.1:$port/KivoVorlix
INI
} > "$work/home/data/setup.ini"

mkdir -p "$(dirname "$out")"
export KIVOVORLIX_HOME="$work/home" QTWEBENGINE_DISABLE_SANDBOX=1 no_proxy=127.0.0.1,localhost
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  openbox &
  sleep 1
  trayer --edge bottom --align right --widthtype pixel --width 60 --height 24 --transparent false --tint 0x333333 &
  sleep 1
  "$0" &
  if [ "$2" = popup ]; then
    # Wait until the popup (177 x 48 with its caption bar) is mapped, then let it open fully.
    for _ in $(seq 150); do
      xwininfo -root -tree 2>/dev/null | grep -q "177x48+" && break
      sleep 0.1
    done
    sleep 0.8
  else
    sleep 9
  fi
  import -window root "$1"
  kill %3 %2 %1 2>/dev/null || true
' "$build/src/app/KivoVorlix" "$out" "$mode" || true
[ -s "$out" ] || { echo "Kein Bildschirmfoto entstanden" >&2; exit 1; }
echo "Bildschirmfoto: $out"
