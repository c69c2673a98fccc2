#!/usr/bin/env bash
# Checks the include layering that the build alone cannot see: engine files include no header of
# the layers above, and files above the engine (src/ outside src/engine) include no library or OS
# networking header: those are reached through an engine module. Benchmarks may include a library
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

offenders=$(
    sources src/engine | xargs -r grep -HnE "$layer_re" | sed 's/^/engine includes a layer header: /'
    sources src | grep -v '^src/engine/' | xargs -r grep -HnE "$lib_re" | sed 's/^/layer includes a library header: /'
)

if [ -n "$offenders" ]; then
    echo "check-layers: FAILED" >&2
    echo "$offenders" >&2
    exit 1
fi
echo "check-layers: ok"
