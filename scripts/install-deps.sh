#!/usr/bin/env bash
# Installs the Debian packages that KivoVorlix needs to build, run and test.
# Packages that are already installed are skipped; nothing is fetched otherwise.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libsqlite3-dev
  postgresql libqt6sql6-psql
  qt6-webengine-dev qt6-webengine-dev-tools libqt6webenginecore6-bin
  qt6-multimedia-dev qt6-svg-dev libgl-dev qt6-translations-l10n
  xvfb xauth trayer openbox xdotool imagemagick x11-utils
  fonts-dejavu-core fonts-liberation2
  at-spi2-core
  ngircd weechat-headless weechat-plugins
  desktop-file-utils appstream dpkg-dev file sqlite3 lintian devscripts dbus-daemon
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
