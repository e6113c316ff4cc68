#!/usr/bin/env bash
# Installs what is missing and builds the programs (release with debug info).
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh build

build=${ORVANE_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANE_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)"
