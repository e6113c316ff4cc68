#!/usr/bin/env bash
# Runs OrvaneSource on MUSIC_FOLDER inside a throw-away test network, with the
# player stand-in as master (root: network namespaces). Builds if needed.
#   scripts/demo-source.sh MUSIC_FOLDER
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 1 ]; then
  echo "usage: $0 MUSIC_FOLDER" >&2
  exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "$0: run as root (it makes network namespaces)" >&2
  exit 1
fi
build=${ORVANE_BUILD_DIR:-build}
program="$build/bin/OrvaneSource"
if [ ! -x "$program" ]; then
  ./scripts/install-deps.sh demo
  ./scripts/configure.sh "$build" >/dev/null
  cmake --build "$build" -j "$(nproc)" --target OrvaneSource
fi
folder=$(realpath "$1")
exec /usr/bin/python3 scripts/demo_source.py "$(realpath "$program")" "$folder"
