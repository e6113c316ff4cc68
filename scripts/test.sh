#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh tests

build=${ORVANE_TEST_BUILD_DIR:-build-tests}
jobs=$(nproc)
# Shared layer libraries: linked statically, each of the test programs carried
# its own sanitized copy of them (over 10 GB). The layer libraries compile in
# batches of eight sources (a third of the time of one by one). Benchmarks are
# built, never run: a bench that no longer compiles shows here.
# Line tables only (-g1): sanitizer stack traces keep file and line, and the
# compiler and linker write a fraction of full debug information.
# rcc stores each resource file's modification time, which in a fresh clone
# is the time of the clone: a fixed one keeps the compiled resources ccache
# hits in a clone in another folder (QFileInfo(":/...").lastModified() gives
# it; nothing reads it).
export QT_RCC_SOURCE_DATE_OVERRIDE=${QT_RCC_SOURCE_DATE_OVERRIDE:-1}
# A folder configured by another generator starts again.
if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON -DORVANE_TESTS=ON \
      -DORVANE_SHARED_LIBS=ON -DORVANE_UNITY=ON -DORVANE_BENCH=ON \
      -DCMAKE_CXX_FLAGS="-O1" -DCMAKE_CXX_FLAGS_DEBUG="-g1" -DCMAKE_C_FLAGS_DEBUG="-g1" >/dev/null
cmake --build "$build" -j "$jobs"
cd "$build"
# Most tests spend their time waiting on peers and timers, not on a core:
# at least four run at once even on a machine of two.
test_jobs=$(( jobs < 4 ? 4 : jobs ))
ctest --output-on-failure -j "$test_jobs" --timeout 600 "$@"
