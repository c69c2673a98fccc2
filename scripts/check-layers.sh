#!/usr/bin/env bash
# Checks the include layering that the build alone cannot see: engine files include no header of
# the layers above, and files above the engine (src/ outside src/engine, bench/) include no
# library or OS networking header: those are reached through an engine module. Exits 1 and lists
# every offending line. An argument checks another tree of the same layout instead of this one.
set -uo pipefail
cd "${1:-$(dirname "$0")/..}" || exit 2

# Headers of the layers above the engine, as written in an #include.
layer_dirs='app|framework|ui|services|economy|gameplay|util|character|game'
layer_re="^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]($layer_dirs)/"

# Library and OS networking headers only the engine may include.
lib_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]('
lib_re+='sqlite3\.h|pugixml|nlohmann/|SDL[^/]*\.h|SDL2?/'
lib_re+='|btBulletDynamicsCommon\.h|bullet/|Bullet|BulletCollision/|BulletDynamics/|LinearMath/'
lib_re+='|Recast|Detour|recastnavigation/'
lib_re+='|GLES|GL/|EGL/|KHR/'
lib_re+='|curl/'
lib_re+='|sys/socket\.h|netinet/|arpa/inet\.h|netdb\.h)'

sources() { find "$@" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.inl' \) 2>/dev/null | sort; }

offenders=$(
    sources src/engine | xargs -r grep -HnE "$layer_re" | sed 's/^/engine includes a layer header: /'
    sources src bench | grep -v '^src/engine/' | xargs -r grep -HnE "$lib_re" | sed 's/^/layer includes a library header: /'
)

# Files whose move onto an engine module is under way on another branch (the analytics queue onto
# the engine's database helper, the HTTP client onto the engine's networking). Reported, not
# failed; the list goes once those branches are in.
pending='^layer includes a library header: src/services/(AnalyticsQueue\.cpp|HttpClient\.(h|cpp)):'
if waiting=$(grep -E "$pending" <<<"$offenders"); then
    echo "check-layers: pending moves, not counted:" >&2
    echo "$waiting" >&2
    offenders=$(grep -vE "$pending" <<<"$offenders")
fi

if [ -n "$offenders" ]; then
    echo "check-layers: FAILED" >&2
    echo "$offenders" >&2
    exit 1
fi
echo "check-layers: ok"
