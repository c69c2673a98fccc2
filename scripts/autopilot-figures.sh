#!/usr/bin/env bash
# The tuning figures: the autopilot plays each arena once per seed (1..20 by default), and an idle
# saw (pointer held, no stick) does the same (the three arenas and the horde); prints a Markdown table of survival, kills, coins
# earned and saw level (min / median / max) per arena, and when the first level-up card came
# (read from the log line the level processor writes at each level-up), ready to paste into
# content/README.md.
#
#   scripts/autopilot-figures.sh [--seeds N] [--dt S] [--bin PATH] [--keep DIR] [--jobs N]
#
# The data folder decides the arena: the scene manager resumes the scene the player was in, so
# each arena gets a folder that skipped its way there once (Left Shift + S), copied for every run.
# Runs go side by side, one per core (or --jobs N at a time). Release build by default (built when missing).
set -euo pipefail
cd "$(dirname "$0")/.."

seeds=20
dt=0.02
bin=build/release/src/game/sawarena
keep=""
jobs_at_once=$(nproc)
while [ $# -gt 0 ]; do
    case "$1" in
        --seeds) seeds="$2"; shift 2 ;;
        --dt) dt="$2"; shift 2 ;;
        --bin) bin="$2"; shift 2 ;;
        --keep) keep="$2"; shift 2 ;;
        --jobs) jobs_at_once="$2"; shift 2 ;;
        -h|--help) sed -n '2,12p' "$0"; exit 0 ;;
        *) echo "autopilot-figures: unknown argument '$1' (see --help)" >&2; exit 2 ;;
    esac
done
case "$seeds" in ''|*[!0-9]*) echo "autopilot-figures: --seeds takes a whole number >= 1, got '$seeds'" >&2; exit 2 ;; esac
[ "$seeds" -ge 1 ] || { echo "autopilot-figures: --seeds takes a whole number >= 1, got '$seeds'" >&2; exit 2; }
case "$jobs_at_once" in ''|0|*[!0-9]*) echo "autopilot-figures: --jobs takes a whole number >= 1, got '$jobs_at_once'" >&2; exit 2 ;; esac

if [ ! -x "$bin" ]; then
    cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSA_BUILD_TESTS=OFF >/dev/null
    ninja -C build/release sawarena >/dev/null
fi

# The runs' summaries and logs: kept in --keep DIR when given, else removed at the end.
if [ -n "$keep" ]; then
    mkdir -p "$keep"
    work=$(cd "$keep" && pwd)
else
    work=$(mktemp -d "${TMPDIR:-/tmp}/autopilot-figures.XXXXXX")
    trap 'rm -rf "$work"' EXIT
fi

# One data folder per arena, standing at that arena.
arenas=(1 2 3 4)
for a in "${arenas[@]}"; do
    script="$work/skip$a.jsonl"
    : >"$script"
    for ((i = 1; i < a; i++)); do echo "{\"at\":$((2 * i - 1)).0,\"key\":\"LeftShift+S\"}" >>"$script"; done
    "$bin" --headless --seconds $((2 * a)) --input "$script" --data-dir "$work/base$a" --log-out "$work/base$a.log" \
        --summary-json "$work/base$a.json" >/dev/null
    at=$(jq -r '.prefs.CurrentSceneInd' "$work/base$a.json")
    [ "$at" = "$a" ] || { echo "autopilot-figures: could not bring a data folder to arena $a (at $at)" >&2; exit 1; }
done

# Every (mode, arena, seed) as one job: a copy of the arena's folder, one autoplayed run; the
# run is bounded at 20 minutes so a saw that never dies shows up as a run that did not end.
jobs="$work/jobs.txt"
: >"$jobs"
for mode in play idle; do
    for a in "${arenas[@]}"; do
        for ((s = 1; s <= seeds; s++)); do echo "$mode $a $s" >>"$jobs"; done
    done
done
export bin dt work
run_one() {
    local mode=$1 a=$2 s=$3 name="$1-$2-$3"
    cp -r "$work/base$a" "$work/$name"
    local extra=""
    [ "$mode" = idle ] && extra="--idle"
    "$bin" --headless --autoplay $extra --seed "$s" --dt "$dt" --seconds 1200 --no-wall-clock \
        --data-dir "$work/$name" --log-out "$work/$name.log" --summary-json "$work/$name.json" >/dev/null
    rm -rf "${work:?}/$name"
}
export -f run_one
xargs -P "$jobs_at_once" -L 1 bash -c 'run_one "$@"' _ <"$jobs"

# The table: each cell is min / median / max over the seeds.
python3 - "$work" "$seeds" "$dt" <<'EOF'
import json, re, statistics, sys
work, seeds, dt = sys.argv[1], int(sys.argv[2]), sys.argv[3]
# build-list position -> the name the table gives it (the fourth scene is the horde)
NAMES = {1: "Arena1", 2: "Arena2", 3: "Arena3", 4: "Horde"}

def runs(mode, arena):
    out = []
    for s in range(1, seeds + 1):
        with open(f"{work}/{mode}-{arena}-{s}.json") as f:
            out.append(json.load(f))
    return out

def first_card(mode, arena, s):
    """Seconds of play before the first level-up, or None when the run never levelled."""
    with open(f"{work}/{mode}-{arena}-{s}.log", errors="replace") as f:
        for line in f:
            m = re.search(r"arena: level 2 after ([0-9.]+) s of play", line)
            if m:
                return float(m.group(1))
    return None

def cards(mode, arena):
    return [t for t in (first_card(mode, arena, s) for s in range(1, seeds + 1)) if t is not None]

def spread(values, fmt="{:.0f}"):
    if not values:
        return "-"
    return " / ".join(fmt.format(v) for v in (min(values), statistics.median(values), max(values)))

print(f"Autopilot figures: {seeds} seeds per arena, --dt {dt}; each cell min / median / max.")
print()
print("| arena | survival s | kills | coins | saw level | max live zombies | not ended | idle survival s | idle not ended | first card s |")
print("|---|---|---|---|---|---|---|---|---|---|")
for arena in NAMES:
    play = runs("play", arena)
    idle = runs("idle", arena)
    ended = [r for r in play if "survivalSeconds" in r]
    idle_ended = [r for r in idle if "survivalSeconds" in r]
    print(f"| {NAMES[arena]} | {spread([r['survivalSeconds'] for r in ended])} "
          f"| {spread([r['kills'] for r in ended])} "
          f"| {spread([r['coinsEarned'] for r in ended if r.get('coinsEarned') is not None])} "
          f"| {spread([r['sawLevel'] for r in ended])} "
          f"| {spread([r['maxLiveZombies'] for r in ended])} | {len(play) - len(ended)} "
          f"| {spread([r['survivalSeconds'] for r in idle_ended])} | {len(idle) - len(idle_ended)} "
          f"| {spread(cards('play', arena), '{:.1f}')} |")
print()
for arena in NAMES:
    times = sorted(round(r["survivalSeconds"]) for r in runs("play", arena) if "survivalSeconds" in r)
    print(f"{NAMES[arena]} autopilot survival, sorted: {', '.join(map(str, times))}")
EOF
