#!/usr/bin/env bash
# Installs the Debian packages that KivoVorlix needs to build, run and test.
# Packages that are already installed are skipped; nothing is fetched otherwise.
# Then Mozilla's Readability, at the version pinned in third_party/readability,
# from the npm registry into third_party/readability/node_modules (not tracked).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libqt6sql6-sqlite libsqlite3-dev
  postgresql libqt6sql6-psql
  qt6-webengine-dev qt6-webengine-dev-tools libqt6webenginecore6-bin
  qt6-multimedia-dev qt6-svg-dev libgl-dev libxcb1-dev qt6-translations-l10n
  xvfb xauth trayer openbox xdotool imagemagick x11-utils
  fonts-dejavu-core fonts-liberation2
  at-spi2-core dunst libnotify-bin xfce4-panel wmctrl clang-format
  gsettings-desktop-schemas libproxy1-plugin-gsettings
  ngircd weechat-headless weechat-plugins
  desktop-file-utils appstream dpkg-dev file sqlite3 lintian devscripts dbus-daemon
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# npm from Debian, unless the machine has a Node.js of its own with npm.
if ! command -v npm > /dev/null; then
  for p in nodejs npm; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
fi

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update
  $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
fi

# The reading mode's article extraction: installed exactly as the lock file
# says, without running any of its package scripts; kept while it matches.
readability="$(dirname "$0")/../third_party/readability"
installed() {
  node -e 'const [l, i] = process.argv.slice(1).map(f => require(f));
    process.exit(l.packages["node_modules/@mozilla/readability"].version === i.version ? 0 : 1)' \
    "$(realpath "$readability/package-lock.json")" \
    "$(realpath -m "$readability/node_modules/@mozilla/readability/package.json")" 2> /dev/null
}
if ! installed; then
  (cd "$readability" && npm ci --ignore-scripts --no-audit --no-fund)
  installed || { echo "Mozilla's Readability konnte nicht installiert werden" >&2; exit 1; }
fi
