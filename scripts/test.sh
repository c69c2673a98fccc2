#!/usr/bin/env bash
# Builds the tests with AddressSanitizer + UndefinedBehaviorSanitizer and runs them under CTest,
# then builds the Release configuration and runs every benchmark once, very briefly, so that the
# benchmarks keep compiling and running. Exits non-zero on the first failure.
# In between, every fuzz target runs for 30 s (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=$(nproc)

echo "== include layering and formatting"
./scripts/check-layers.sh
./scripts/check-sources.sh
./scripts/check-format.sh

echo "== sanitizer build and tests"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSA_SANITIZE=ON -DSA_WERROR=ON -DSA_BUILD_BENCH=OFF >/dev/null
ninja -C build/asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build/asan --output-on-failure -j "$jobs" --timeout 600
./scripts/fuzz.sh 30

echo "== release build and benchmark smoke run"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSA_WERROR=ON -DSA_BUILD_TESTS=OFF >/dev/null
ninja -C build/release -j "$jobs"
for bench in build/release/bench/bench_*; do
  [ -x "$bench" ] || continue
  echo "-- $(basename "$bench")"
  "$bench" --benchmark_min_time=0.01 >/dev/null
done
echo "benchmarks ran"

# The browser build's tests, only where the browser build has been made (scripts/web.sh): its
# game is rebuilt from this tree (the libraries stay cached in build/web-deps) and played in
# headless Chromium; bounded by time limits of its own.
if [ -d build/web ] && [ -f build/web-deps/emscripten.cfg ]; then
  echo "== browser build and tests"
  ./scripts/web.sh --test
fi
