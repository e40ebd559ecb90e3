#!/usr/bin/env bash
# Builds the Debian package kivovorlix_<version>_<arch>.deb: a release build in
# ./build-pkg (or $PKG_BUILD_DIR) for the prefix /usr, without the tests.
# Compiles and links with Debian's hardening flags (dpkg-buildflags with
# hardening=+all: stack protector, fortify, relro and BIND_NOW).
# Prints the path of the package as its last line.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
build=${PKG_BUILD_DIR:-build-pkg}
buildflag() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cxxflags="$(buildflag CPPFLAGS) $(buildflag CXXFLAGS)"
ldflags=$(buildflag LDFLAGS)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DKIVO_BUILD_TESTS=OFF -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
  -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" > /dev/null
cmake --build "$build" --parallel "${JOBS:-2}"
rm -f "$build"/kivovorlix_*.deb
if ! (cd "$build" && cpack -G DEB > cpack.log 2>&1); then
  cat "$build/cpack.log" >&2
  echo "Paket bauen fehlgeschlagen" >&2
  exit 1
fi
debs=("$build"/kivovorlix_*.deb)
[ -f "${debs[0]}" ] || { echo "Kein Paket entstanden" >&2; exit 1; }
realpath "${debs[0]}"
