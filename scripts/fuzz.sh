#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (build/fuzz) and runs each for a bounded time,
# side by side, up to one per core. Fails on any crash, hang, memory blow-up or sanitizer report
# and prints the input that did it. Usage: scripts/fuzz.sh [seconds-per-target] [target...]
#   scripts/fuzz.sh            every target for 30 s (what CI runs)
#   scripts/fuzz.sh 600 xml    the XML target for ten minutes
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
shift || true
case "$seconds" in
  ''|*[!0-9]*) echo "fuzz.sh: seconds per target must be a whole number, got '$seconds'" >&2; exit 2 ;;
esac

for tool in clang-14 clang++-14; do
  command -v "$tool" >/dev/null ||
    { echo "fuzz.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 2; }
done

build=build/fuzz
echo "== fuzz build ($build)"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSA_BUILD_FUZZ=ON \
  -DSA_BUILD_TESTS=OFF -DSA_BUILD_BENCH=OFF >/dev/null

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in fuzz/fuzz_*.cpp; do
    name=$(basename "$source" .cpp)
    targets+=("${name#fuzz_}")
  done
fi
ninja -C "$build" -j "$(nproc)" "${targets[@]/#/fuzz_}"

# One folder per target for what a run learns (new inputs, crashes); the seeds in fuzz/corpus
# stay as committed. Each run starts from the seeds plus what earlier runs on this machine found.
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_one() {
  local name=$1 seconds=$2 build=$3
  local work="$build/fuzz-runs/$name"
  mkdir -p "$work/corpus" "$work/artifacts"
  # -timeout: one input running longer is a hang; -rss_limit_mb: a blow-up of memory is a fault.
  # The outer timeout catches a target stuck outside any one input.
  if timeout --signal=KILL $((seconds + 120)) "$build/fuzz/fuzz_$name" "$work/corpus" "fuzz/corpus/$name" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/" >"$work/log.txt" 2>&1; then
    echo "ok"  >"$work/status"
  else
    echo "failed" >"$work/status"
  fi
}
export -f run_one

echo "== fuzzing ${targets[*]} for ${seconds} s each"
rm -f "$build"/fuzz-runs/*/status
printf '%s\n' "${targets[@]}" | xargs -P "$(nproc)" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$build"

failed=0
for name in "${targets[@]}"; do
  work="$build/fuzz-runs/$name"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log.txt" | tail -1)
  if [ "$(cat "$work/status" 2>/dev/null)" = ok ]; then
    printf '%-16s ok      %12s executions\n' "$name" "${runs:-?}"
  else
    failed=1
    printf '%-16s FAILED  %12s executions; log %s\n' "$name" "${runs:-?}" "$work/log.txt"
    grep -E "ERROR:|SUMMARY:|runtime error|Test unit written|==[0-9]+== " "$work/log.txt" | head -20 || true
    tail -40 "$work/log.txt"
  fi
done
if [ "$failed" -ne 0 ]; then
  echo "fuzz.sh: a target failed; its input is in $build/fuzz-runs/<target>/artifacts" \
    "(replay: $build/fuzz/fuzz_<target> FILE)" >&2
  exit 1
fi
echo "fuzzing found nothing"
