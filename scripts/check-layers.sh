#!/usr/bin/env bash
# Checks the include layering (the build enforces it too; this names every offending line at
# once): engine files include no header of the layers above; an engine module includes only the
# modules before it in the engine's order (below); the layer's folders include only the folders
# below them in the chain; files above the engine (src/ outside src/engine) include
# no library or OS networking header: those are reached through an engine module. Benchmarks may include a library
# to time it alone beside the engine's own code. Exits 1 and lists
# every offending line. An argument checks another tree of the same layout instead of this one.
set -uo pipefail
cd "${1:-$(dirname "$0")/..}" || exit 2

# Headers of the layers above the engine, as written in an #include.
layer_dirs='app|framework|ui|services|economy|gameplay|util|character|game'
layer_re="^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($layer_dirs)/"

# Library and OS networking headers only the engine may include.
lib_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]('
lib_re+='sqlite3\.h|pugixml|nlohmann/|SDL[^/]*\.h|SDL2?/'
lib_re+='|btBullet[A-Za-z]*\.h|bullet/|Bullet|BulletCollision/|BulletDynamics/|LinearMath/'
lib_re+='|Recast|Detour|recastnavigation/'
lib_re+='|GLES|GL/|EGL/|KHR/'
lib_re+='|curl/'
lib_re+='|sys/socket\.h|netinet/|arpa/inet\.h|netdb\.h)'

sources() { find "$@" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.inl' \) 2>/dev/null | sort; }

# The layer's folders, lowest first (the chain of src/CMakeLists.txt): a folder includes only the
# folders before it; src/game, on top, may include them all.
chain=(framework util services economy app ui character gameplay)

# Each include of a folder later in the chain, as "from -> to: file:line: text".
upward_includes() {
    local i j
    for ((i = 0; i < ${#chain[@]}; i++)); do
        local above=()
        for ((j = i + 1; j < ${#chain[@]}; j++)); do above+=("${chain[j]}"); done
        above+=(game)
        local above_re
        above_re=$(IFS='|'; echo "${above[*]}")
        sources "src/${chain[i]}" | xargs -r grep -HnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($above_re)/" |
            while IFS= read -r hit; do
                local to
                to=$(sed -nE 's/^[^:]*:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]([a-z]+)\/.*/\1/p' <<<"$hit")
                echo "${chain[i]} includes $to, which is above it: $hit"
            done
    done
}

# The engine's modules, lowest first (src/engine/README.md draws the graph): a module includes
# only the modules before it. A new module takes its place here, or the check fails.
engine_order=(math core jobs files db prefs xml net input audio context scene content routine tween physics nav
    anim particles sound ui render vcam platform runtime)

# Each include of a later engine module, and each engine folder missing from the order.
upward_engine_includes() {
    local i dir module
    for dir in src/engine/*/; do
        [ -d "$dir" ] || continue
        module=$(basename "$dir")
        [[ " ${engine_order[*]} " == *" $module "* ]] ||
            echo "engine module $module is not in the engine order of scripts/check-layers.sh: $dir"
    done
    for ((i = 0; i < ${#engine_order[@]}; i++)); do
        module=${engine_order[i]}
        [ -d "src/engine/$module" ] || continue
        local above_re
        above_re=$(IFS='|'; echo "${engine_order[*]:i+1}")
        [ -n "$above_re" ] || continue
        sources "src/engine/$module" |
            xargs -r grep -HnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]engine/($above_re)/" |
            while IFS= read -r hit; do
                local to
                to=$(sed -nE 's/^[^:]*:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]engine\/([a-z]+)\/.*/\1/p' <<<"$hit")
                echo "engine module $module includes engine module $to, which is above it: $hit"
            done
    done
}

offenders=$(
    sources src/engine | xargs -r grep -HnE "$layer_re" | sed 's/^/engine includes a layer header: /'
    upward_engine_includes
    sources src | grep -v '^src/engine/' | xargs -r grep -HnE "$lib_re" | sed 's/^/layer includes a library header: /'
    upward_includes
)

if [ -n "$offenders" ]; then
    echo "check-layers: FAILED" >&2
    echo "$offenders" >&2
    exit 1
fi
echo "check-layers: ok"
