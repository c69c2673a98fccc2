#!/usr/bin/env bash
# Builds the game (Release) and runs it. Where there is a display ($DISPLAY or $WAYLAND_DISPLAY)
# it opens the window: play with the mouse or a touch screen. Elsewhere it runs headless: the
# autopilot plays one arena run from the main menu to the result screen, the last frame is
# drawn offscreen into out/screenshot.png and the run summary printed. Extra arguments go to
# sawarena (for example --seed 7, --seconds 60 or --headless to stay headless with a display).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSA_BUILD_TESTS=OFF >/dev/null
ninja -C build/release sawarena
mkdir -p out
headless=0
for a in "$@"; do [ "$a" = "--headless" ] && headless=1; done
if [ "$headless" = 0 ] && { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }; then
  build/release/src/game/sawarena --data-dir out/data --log-out out/sawarena.log \
    --analytics-out out/analytics.jsonl --summary-json out/summary.json "$@"
  echo "log: out/sawarena.log, analytics: out/analytics.jsonl, summary: out/summary.json"
  exit 0
fi
extra=()
[ "$headless" = 0 ] && extra=(--headless)
build/release/src/game/sawarena "${extra[@]}" --autoplay --dt 0.02 --seed 1 \
  --data-dir out/data --log-out out/sawarena.log --analytics-out out/analytics.jsonl \
  --summary-json out/summary.json --screenshot out/screenshot.png "$@"
echo "no display: ran headless; log: out/sawarena.log, analytics: out/analytics.jsonl, summary: out/summary.json"
[ -f out/screenshot.png ] && echo "screenshot of the last frame: out/screenshot.png"
cat out/summary.json
