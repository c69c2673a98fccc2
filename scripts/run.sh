#!/usr/bin/env bash
# Builds the game (Release) and runs it. Without a display it runs headless for the given time,
# prints its summary and exits. Extra arguments go to sawarena.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSA_BUILD_TESTS=OFF >/dev/null
ninja -C build/release sawarena
mkdir -p out
exec build/release/src/game/sawarena --headless --seconds 30 --dt 0.02 --seed 1 \
  --data-dir out/data --log-out out/sawarena.log "$@"
