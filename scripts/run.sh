#!/usr/bin/env bash
# Builds the game (Release) and runs it. There is no window yet: it runs headless, playing the
# demo input script through the flow, then prints the run summary. Extra arguments go to
# sawarena (for example --seconds 60 or --input my-script.jsonl).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSA_BUILD_TESTS=OFF >/dev/null
ninja -C build/release sawarena
mkdir -p out
build/release/src/game/sawarena --headless --seconds 30 --dt 0.02 --seed 1 \
  --data-dir out/data --log-out out/sawarena.log --analytics-out out/analytics.jsonl \
  --summary-json out/summary.json --input content/scripts/demo.jsonl "$@"
echo "log: out/sawarena.log, analytics: out/analytics.jsonl, summary: out/summary.json"
cat out/summary.json
