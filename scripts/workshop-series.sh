#!/usr/bin/env bash
# The workshop's worth over a series: for each seed a fresh data folder plays --runs N autoplayed
# runs in a row twice, once spending its coins in the workshop on every main menu
# (--workshop-spend) and once keeping them; prints a Markdown table per run of the series:
# survival with and without the workshop (min / median / max over the seeds), the workshop levels
# bought before that run and the coins it earned (when the run lines carry coinsEarned). Run k of
# a series plays the arena that the result screen's next button leads to, the same in both.
#
#   scripts/workshop-series.sh [--seeds N] [--runs N] [--dt S] [--bin PATH] [--keep DIR]
#
# Runs go side by side, one series per core. Release build by default (built when missing).
set -euo pipefail
cd "$(dirname "$0")/.."

seeds=10
runs=10
dt=0.02
bin=build/release/src/game/sawarena
keep=""
while [ $# -gt 0 ]; do
    case "$1" in
        --seeds) seeds="$2"; shift 2 ;;
        --runs) runs="$2"; shift 2 ;;
        --dt) dt="$2"; shift 2 ;;
        --bin) bin="$2"; shift 2 ;;
        --keep) keep="$2"; shift 2 ;;
        -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
        *) echo "workshop-series: unknown argument '$1' (see --help)" >&2; exit 2 ;;
    esac
done
for v in "$seeds" "$runs"; do
    case "$v" in ''|*[!0-9]*|0) echo "workshop-series: --seeds and --runs take a whole number >= 1, got '$v'" >&2; exit 2 ;; esac
done

if [ ! -x "$bin" ]; then
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSA_BUILD_TESTS=OFF >/dev/null
    ninja -C build/release sawarena >/dev/null
fi

if [ -n "$keep" ]; then
    mkdir -p "$keep"
    work=$(cd "$keep" && pwd)
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/workshop-series.XXXXXX")
    trap 'rm -rf "$work"' EXIT
fi

jobs="$work/jobs.txt"
: >"$jobs"
for mode in spend keep; do
    for ((s = 1; s <= seeds; s++)); do echo "$mode $s" >>"$jobs"; done
done
export bin dt work runs
run_series() {
    local mode=$1 s=$2 name="$1-$2" extra=""
    [ "$mode" = spend ] && extra="--workshop-spend"
    rm -rf "${work:?}/$name"
    # Each run is bounded at 20 minutes, so a saw that never dies still ends the series.
    "$bin" --headless --autoplay $extra --runs "$runs" --seed "$s" --dt "$dt" --seconds $((1200 * runs)) \
        --no-wall-clock --data-dir "$work/$name" --log-out "$work/$name.log" --runs-out "$work/$name.jsonl" >/dev/null
    rm -rf "${work:?}/$name"
}
export -f run_series
xargs -P "$(nproc)" -L 1 bash -c 'run_series "$@"' _ <"$jobs"

python3 - "$work" "$seeds" "$runs" "$dt" <<'EOF'
import json, statistics, sys
work, seeds, runs, dt = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]

def lines(mode, seed):
    with open(f"{work}/{mode}-{seed}.jsonl") as f:
        return [json.loads(l) for l in f if l.strip()]

def spread(values):
    if not values:
        return "-"
    return " / ".join(f"{v:.0f}" for v in (min(values), statistics.median(values), max(values)))

series = {m: [lines(m, s) for s in range(1, seeds + 1)] for m in ("spend", "keep")}
print(f"Workshop series: {seeds} seeds, {runs} runs each, --dt {dt}; each cell min / median / max.")
print()
print("| run | arena | survival s, spending | survival s, keeping | levels bought | coins earned |")
print("|---|---|---|---|---|---|")
for k in range(runs):
    spend = [l[k] for l in series["spend"] if len(l) > k]
    keep = [l[k] for l in series["keep"] if len(l) > k]
    arena = spend[0]["scene"] if spend else "-"
    levels = [sum(r.get("workshop", {}).values()) for r in spend]
    coins = [r["coinsEarned"] for r in spend if "coinsEarned" in r]
    print(f"| {k + 1} | {arena} | {spread([r['survivalSeconds'] for r in spend if 'survivalSeconds' in r])} "
          f"| {spread([r['survivalSeconds'] for r in keep if 'survivalSeconds' in r])} "
          f"| {spread(levels)} | {spread(coins)} |")
EOF
