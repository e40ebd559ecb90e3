#!/usr/bin/env bash
# Configures and builds KivoVorlix in ./build (or $BUILD_DIR). Extra arguments
# name the targets to build; without any, everything is built.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
if [ $# -gt 0 ]; then
  targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build "$build" "${targets[@]}"
else
  cmake --build "$build"
fi
