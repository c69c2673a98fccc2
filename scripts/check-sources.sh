#!/usr/bin/env bash
# Checks that every source file is in its CMakeLists.txt's list: the build names its sources one
# by one, so a file left out would be silently unbuilt (a test that never runs). Exits 1 naming
# each file missing from its list.
set -uo pipefail
cd "${1:-$(dirname "$0")/..}" || exit 2

missing=()
# listed FILE LIST: FILE's path relative to LIST's folder appears in LIST as a word
listed() {
    local file=$1 list=$2 rel
    rel=${file#"$(dirname "$list")"/}
    grep -qE "(^|[[:space:]])${rel//./\\.}([[:space:]]|\)|$)" "$list"
}
while IFS= read -r f; do
    case "$f" in
        src/engine/*) list=src/engine/CMakeLists.txt ;;
        src/game/main.cpp) continue ;;
        src/*) list="src/$(cut -d/ -f2 <<<"$f")/CMakeLists.txt" ;;
        tests/support/*) continue ;;
        tests/*) list=tests/CMakeLists.txt ;;
        bench/support/*) continue ;;
        bench/*) list=bench/CMakeLists.txt ;;
        fuzz/*) list=fuzz/CMakeLists.txt ;;
        *) continue ;;
    esac
    listed "$f" "$list" || missing+=("$f (not in $list)")
done < <(find src tests bench fuzz -name '*.cpp' -not -path '*/corpus/*' | sort)

if [ ${#missing[@]} -gt 0 ]; then
    echo "check-sources: FAILED: files no CMakeLists.txt lists" >&2
    printf '  %s\n' "${missing[@]}" >&2
    exit 1
fi
echo "check-sources: ok"
