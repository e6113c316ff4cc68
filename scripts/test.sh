#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh

build=${ORVANE_TEST_BUILD_DIR:-build-tests}
jobs=$(nproc)
# Shared layer libraries: linked statically, each of the test programs carried
# its own sanitized copy of them (over 10 GB); benchmarks are not tests.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON -DORVANE_TESTS=ON \
      -DORVANE_SHARED_LIBS=ON -DORVANE_BENCH=OFF \
      -DCMAKE_CXX_FLAGS="-O1 -g" >/dev/null
cmake --build "$build" -j "$jobs"
cd "$build"
# Most tests spend their time waiting on peers and timers, not on a core:
# at least four run at once even on a machine of two.
test_jobs=$(( jobs < 4 ? 4 : jobs ))
ctest --output-on-failure -j "$test_jobs" --timeout 600 "$@"
