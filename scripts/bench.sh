#!/usr/bin/env bash
# Builds the Release configuration and runs every benchmark with its normal timing.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSA_BUILD_TESTS=OFF >/dev/null
ninja -C build/release
for bench in build/release/bench/bench_*; do
  [ -x "$bench" ] && "$bench" "$@"
done
