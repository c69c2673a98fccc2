#!/usr/bin/env bash
# Checks that every C++ file under src, tests, bench and fuzz is formatted as .clang-format says;
# lists the files that are not and exits 1. To format a file: clang-format-14 -i FILE.
set -euo pipefail
cd "$(dirname "$0")/.."

format=${CLANG_FORMAT:-clang-format-14}
command -v "$format" >/dev/null || format=clang-format
dirs=()
for d in src tests bench fuzz; do [ -d "$d" ] && dirs+=("$d"); done

mapfile -t files < <(find "${dirs[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) | sort)
export format
mapfile -t bad < <(printf '%s\0' "${files[@]}" |
    xargs -0 -P "$(nproc)" -n 1 sh -c '"$format" --dry-run --Werror --style=file "$1" >/dev/null 2>&1 || echo "$1"' _ |
    sort)
if [ ${#bad[@]} -gt 0 ]; then
    echo "check-format: ${#bad[@]} of ${#files[@]} files differ from .clang-format:" >&2
    printf '  %s\n' "${bad[@]}" >&2
    exit 1
fi
echo "check-format: ok (${#files[@]} files)"
