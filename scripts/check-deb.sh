#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh builds: runs lintian on it
# (no error, no warning that the package does not override), installs it for
# real (apt-get, into /usr), checks the hardening of the installed executable
# with hardening-check, runs --version and --help, starts the installed
# ticker from its desktop entry under Xvfb against the fixture feeds on
# loopback, waits for its window and its archive, ends it with SIGTERM and
# removes the package again. Exits non-zero with a message on any failure.
#   scripts/check-deb.sh [path/to/kivovorlix_<version>_<arch>.deb]
# Without an argument it checks the package in $PKG_BUILD_DIR (or build-pkg).
# Serves the fixture feeds with build/tests/support/kivo_fixtureserver (or
# $FIXTURE_SERVER), which it builds first when it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
id=de.kivoedv.KivoVorlix

fail() { echo "check-deb: FEHLER: $*" >&2; exit 1; }
step() { echo "check-deb: $*"; }

if [ $# -gt 0 ]; then
  deb=$(realpath "$1")
else
  pkgdir=${PKG_BUILD_DIR:-build-pkg}
  case $pkgdir in /*) ;; *) pkgdir=$root/$pkgdir ;; esac
  debs=("$pkgdir"/kivovorlix_*.deb)
  deb=${debs[0]}
fi
[ -f "$deb" ] || fail "kein Paket gefunden (erst scripts/package.sh ausführen)"
server=${FIXTURE_SERVER:-$root/${BUILD_DIR:-build}/tests/support/kivo_fixtureserver}
if [ ! -x "$server" ] && [ -z "${FIXTURE_SERVER:-}" ]; then
  step "baue den Fixture-Server"
  bash scripts/install-deps.sh
  bash scripts/build.sh kivo_fixtureserver > /dev/null
fi
[ -x "$server" ] || fail "Fixture-Server fehlt: $server"
if ! command -v lintian > /dev/null || ! command -v hardening-check > /dev/null; then
  bash scripts/install-deps.sh
fi
for tool in desktop-file-validate appstreamcli dpkg-deb dpkg-parsechangelog lintian hardening-check \
            xvfb-run xwininfo xprop sqlite3; do
  command -v "$tool" > /dev/null || fail "Werkzeug fehlt: $tool (scripts/install-deps.sh)"
done
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

work=$(mktemp -d)
lintdir=$(mktemp -d)
installed=0
cleanup() {
  kill $(jobs -p) 2> /dev/null || true
  if [ "$installed" = 1 ]; then $SUDO apt-get remove -y kivovorlix > /dev/null 2>&1 || true; fi
  rm -rf "$work" "$lintdir"
}
trap cleanup EXIT

version=$(dpkg-deb -f "$deb" Version)
step "Paket $(basename "$deb"), Version $version"

# The package: its name, its dependencies, its files, and both validators.
[ "$(dpkg-deb -f "$deb" Package)" = kivovorlix ] || fail "Paketname ist nicht kivovorlix"
[ "$(basename "$deb")" = "kivovorlix_${version}_$(dpkg-deb -f "$deb" Architecture).deb" ] \
  || fail "Dateiname passt nicht zu kivovorlix_<Version>_<Architektur>.deb"
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6sql6-sqlite libqt6webenginecore6-bin libqt6multimedia6 libqt6svg6 qt6-qpa-plugins \
           libqt6widgets6 libqt6webenginewidgets6 libsqlite3-0; do
  grep -Eq "(^|, )$dep( |,|$)" <<< "$depends" || fail "Depends nennt $dep nicht: $depends"
done
# Qt's private interface: exactly the Qt the package was built with.
qt=$(dpkg-query -W -f='${Version}' libqt6core6 | sed 's/[+~-].*//')
grep -Eq "(^|, )qt6-base-abi \(= $qt\)(,|$)" <<< "$depends" || fail "Depends nennt qt6-base-abi (= $qt) nicht: $depends"
twice=$(sed 's/, /\n/g' <<< "$depends" | awk '{print $1}' | sort | uniq -d)
[ -z "$twice" ] || fail "Depends nennt mehrfach: $(echo $twice)"
homepage=$(dpkg-deb -f "$deb" Homepage)
[[ "$homepage" == https://* ]] || fail "Homepage ist keine https-Adresse: $homepage"
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' > "$work/contents"
for f in /usr/bin/KivoVorlix /usr/share/applications/$id.desktop /usr/share/metainfo/$id.metainfo.xml \
         /usr/share/icons/hicolor/scalable/apps/$id.svg /usr/share/kivovorlix/nn.wav \
         /usr/share/doc/kivovorlix/copyright /usr/share/doc/kivovorlix/changelog.gz \
         /usr/share/man/man1/KivoVorlix.1.gz /usr/share/lintian/overrides/kivovorlix; do
  grep -qx "$f" "$work/contents" || fail "Paket enthält $f nicht"
done
for size in 16 22 32 48 64 128 256; do
  grep -qx "/usr/share/icons/hicolor/${size}x${size}/apps/$id.png" "$work/contents" \
    || fail "Paket enthält das Symbol ${size}x${size} nicht"
done
if grep -E 'tst_|bench|fixture|iconrender' "$work/contents"; then fail "Paket enthält Test- oder Bauwerkzeuge"; fi
mkdir "$work/extract"
dpkg-deb -x "$deb" "$work/extract"
desktop-file-validate "$work/extract/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$work/extract/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
meta_home=$(sed -n 's|.*<url type="homepage">\(.*\)</url>.*|\1|p' "$work/extract/usr/share/metainfo/$id.metainfo.xml")
[ "$meta_home" = "$homepage" ] || fail "Homepage im Paket ($homepage) und in der Metainfo ($meta_home) verschieden"
gzip -dc "$work/extract/usr/share/doc/kivovorlix/changelog.gz" > "$work/changelog"
changelog_version=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
[ "$changelog_version" = "$version" ] || fail "changelog nennt Version $changelog_version, das Paket $version"

# lintian: no error and no warning that the package does not override. As
# root it runs as nobody, which lintian recommends.
cp "$deb" "$lintdir/"
chmod 755 "$lintdir"
chmod 644 "$lintdir/$(basename "$deb")"
lint=(lintian --fail-on error,warning --tag-display-limit 0 "$lintdir/$(basename "$deb")")
if [ "$(id -u)" -eq 0 ]; then lint=(runuser -u nobody -- env HOME="$lintdir" "${lint[@]}"); fi
step "lintian"
"${lint[@]}" || fail "lintian meldet Fehler oder Warnungen (siehe oben)"

# Install for real.
cp "$deb" "$work/"
step "Installieren"
(cd "$work" && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y "./$(basename "$deb")") > "$work/apt.log" 2>&1 \
  || { cat "$work/apt.log" >&2; fail "apt-get install"; }
installed=1
dpkg -L kivovorlix > "$work/files"
[ "$(command -v KivoVorlix)" = /usr/bin/KivoVorlix ] || fail "KivoVorlix liegt nicht in /usr/bin"

# The hardening that the package build compiles in (dpkg-buildflags).
step "hardening-check"
hardening-check /usr/bin/KivoVorlix > "$work/hardening" 2>&1 || true
cat "$work/hardening"
for feature in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
               "Read-only relocations" "Immediate binding"; do
  grep -q "^ $feature: yes" "$work/hardening" || fail "hardening-check: $feature fehlt"
done

# --version and --help on stdout, without a display.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb KivoVorlix --version) || fail "--version endet mit Fehler"
[ "$out" = "KivoVorlix $version" ] || fail "--version gibt „$out“ aus, erwartet „KivoVorlix $version“"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb KivoVorlix --help) || fail "--help endet mit Fehler"
grep -q '^Aufruf: KivoVorlix' <<< "$out" || fail "--help zeigt keinen Aufruf: $out"

# The fixture feeds on loopback; the installed program reads its settings
# from $XDG_DATA_HOME/KivoVorlix/data (here the default below a fresh HOME).
"$server" "$root/tests/fixtures/feeds" > "$work/server.out" &
for _ in $(seq 100); do grep -q '^PORT ' "$work/server.out" 2> /dev/null && break; sleep 0.1; done
port=$(awk '/^PORT /{print $2}' "$work/server.out")
[ -n "$port" ] || fail "Fixture-Server startet nicht"
home=$work/home
data=$home/.local/share/KivoVorlix/data
mkdir -p "$data"
cat > "$data/setup.ini" <<INI
[SETUP]
startmini=0

[HOSTS]
HeiseHost=127.0.0.1:$port
GolemHost=127.0.0.1:$port
PcweltHost=127.0.0.1:$port
CbaseHost=127.0.0.1:$port
ProductHomePage=http://127.0.0.1:$port/KivoVorlix
INI

# The command of the installed desktop entry, its field codes dropped.
entry=/usr/share/applications/$id.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry" | head -n 1 | sed -E 's/ ?%[fFuUdDnNickvm]//g')
[ -n "$exec_line" ] || fail "keine Exec-Zeile in $entry"
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
step "Starten über den Desktop-Eintrag: $exec_line"

cat > "$work/session.sh" <<'SESSION'
set -u
exec_line=$1 version=$2 data=$3 wm_class=$4 work=$5
fail() { echo "check-deb: FEHLER: $*" >&2; exit 1; }
trayer --edge top --align right --widthtype pixel --width 60 --height 24 > /dev/null 2>&1 &
sh -c "exec $exec_line" > "$work/program.log" 2>&1 &
pid=$!
title="KivoVorlix v $version"
wid=""
for _ in $(seq 600); do
  wid=$(xwininfo -root -tree 2> /dev/null | awk -v t="\"$title\"" 'index($0, t) { print $1; exit }')
  [ -n "$wid" ] && break
  kill -0 "$pid" 2> /dev/null || { cat "$work/program.log" >&2; fail "das Programm endete vorzeitig"; }
  sleep 0.1
done
[ -n "$wid" ] || { cat "$work/program.log" >&2; fail "kein Fenster mit dem Titel „$title“"; }
[ "$(readlink "/proc/$pid/exe")" = /usr/bin/KivoVorlix ] || fail "gestartet wurde nicht /usr/bin/KivoVorlix"
# The window may be made anew once while the embedded browser comes up: ask
# again, by title, while the one found is gone or not yet described.
props=""
for _ in $(seq 50); do
  props=$(xprop -id "$wid" WM_CLASS _NET_WM_ICON 2> /dev/null | cut -c1-200)
  echo "$props" | grep -q '^WM_CLASS(STRING) = ' && break
  sleep 0.1
  wid=$(xwininfo -root -tree 2> /dev/null | awk -v t="\"$title\"" 'index($0, t) { print $1; exit }')
done
echo "$props" | grep -q "^WM_CLASS(STRING) = .*, \"$wm_class\"$" \
  || fail "WM_CLASS passt nicht zu StartupWMClass=$wm_class: $(echo "$props" | head -n 1)"
echo "$props" | grep -q '^_NET_WM_ICON(CARDINAL) = ' || fail "das Fenster hat kein Symbol (_NET_WM_ICON)"
echo "check-deb: Fenster $wid „$title“, $(echo "$props" | head -n 1)"

rows=0
for _ in $(seq 600); do
  if [ -f "$data/KivoVorlix.sqlite" ]; then
    rows=$(sqlite3 "$data/KivoVorlix.sqlite" 'SELECT COUNT(*) FROM MELDUNGEN' 2> /dev/null || echo 0)
  fi
  [ "${rows:-0}" -gt 0 ] && break
  sleep 0.1
done
[ "${rows:-0}" -gt 0 ] || { cat "$work/program.log" >&2; fail "das Archiv $data/KivoVorlix.sqlite bleibt leer"; }
echo "check-deb: $rows Schlagzeilen im Archiv"

kill -TERM "$pid"
for _ in $(seq 300); do kill -0 "$pid" 2> /dev/null || break; sleep 0.1; done
kill -0 "$pid" 2> /dev/null && fail "das Programm endet nach SIGTERM nicht"
wait "$pid"
status=$?
[ "$status" -eq 0 ] || { cat "$work/program.log" >&2; fail "das Programm endete mit Status $status"; }
exit 0
SESSION

env -u KIVOVORLIX_HOME -u XDG_DATA_HOME -u XDG_CONFIG_HOME HOME="$home" \
  http_proxy= https_proxy= HTTP_PROXY= HTTPS_PROXY= no_proxy=127.0.0.1,localhost \
  QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
  xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/session.sh" "$exec_line" "$version" "$data" "$wm_class" "$work" \
  || fail "Start des installierten Programms"
[ -s "$data/nn.wav" ] || fail "nn.wav fehlt im Datenordner $data"
[ ! -e /usr/bin/data ] || fail "das installierte Programm schrieb nach /usr/bin/data"

step "Entfernen"
DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove -y kivovorlix > "$work/apt.log" 2>&1 \
  || { cat "$work/apt.log" >&2; fail "apt-get remove"; }
installed=0
if dpkg-query -W -f='${Status}' kivovorlix 2> /dev/null | grep -q 'ok installed'; then fail "Paket noch installiert"; fi
while read -r f; do
  [ -f "$f" ] && fail "nach dem Entfernen noch vorhanden: $f"
done < "$work/files"
step "alles in Ordnung"
