#!/usr/bin/env bash
# Configures a build folder for the programs (release with debug info, no
# tests), unless cmake has finished generating it already:
#   scripts/configure.sh BUILD_DIR
# A folder a stop left anywhere in its configure, the cache written or not,
# is configured again; one whose cache cannot be used, afresh. A new folder
# is generated for Ninja where Ninja is installed.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/build-folder.sh

build=$1
build_folder_generated "$build" && exit 0
options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_TESTS=OFF)
if [ -f "$build/CMakeCache.txt" ]; then
  # The cache keeps its generator.
  cmake -S . -B "$build" "${options[@]}" && exit 0
  echo "$0: $build/ could not be configured with its cache; configuring it afresh" >&2
  rm -rf -- "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
exec cmake -S . -B "$build" "${generator[@]}" "${options[@]}"
