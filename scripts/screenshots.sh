#!/usr/bin/env bash
# Draws the screens of the game headless (Mesa's software GL) into docs/screenshots/: the main
# menu, the workshop, the first-touch hint, the HUD at several window shapes (and on a hot blade), the level-up choice, the
# settings panel, both result screens (and the wheel after a played run), the simulated ad, the
# loading screen and the horde arena. Each picture is one run of
# the Release program with a short input script; run scripts/test.sh's Release build first or let
# this script build it.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/release/src/game/sawarena
[ -x "$bin" ] || { cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSA_BUILD_TESTS=OFF >/dev/null &&
                   ninja -C build/release sawarena; }
out=docs/screenshots
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shot NAME SECONDS "SCRIPT LINES" [more sawarena flags]: the last frame of a fresh run
shot() {
    local name=$1 seconds=$2 script=$3
    shift 3
    printf '%b' "$script" >"$work/$name.jsonl"
    rm -rf "$work/data"
    LP_NUM_THREADS=0 "$bin" --headless --seed 3 --seconds "$seconds" --data-dir "$work/data" \
        --log-out "$work/$name.log" --input "$work/$name.jsonl" --screenshot "$out/$name.png" "$@" >/dev/null
    echo "$out/$name.png"
}

play='{"at":0.5,"press":"TabToPlayButton"}\n'
touch='{"at":1.0,"pointer":"down","pos":[0.5,0.4]}\n{"at":1.2,"pointer":"move","pos":[0.62,0.46]}\n{"at":1.4,"pointer":"move","pos":[0.7,0.5]}\n'
shot main-menu 1.0 ''
shot touch-tutorial 1.6 "$play"
# the workshop on the main menu: debug coins, a few levels bought, the second chance at its last
shop='{"at":0.3,"key":"LeftShift+C"}\n{"at":0.6,"press":"WorkshopButton"}\n'
for buy in Cooling Cooling Cooling Damage Reach SecondChance SecondChance; do shop+='{"at":0.8,"press":"WorkshopBuy'$buy'"}\n'; done
shot workshop 1.2 "$shop"
# a level-up by its debug key: the choice opens and waits
shot upgrade-choice 4 "$play$touch"'{"at":3.0,"pointer":"up"}\n{"at":3.2,"key":"LeftShift+U"}\n'
# a lost run: the saw held still until the heat blows it up; whichever card is dealt is taken
# (presses of cards not dealt, or within a card's tap guard, are refused and logged)
die="$play"'{"at":1.0,"pointer":"down","pos":[0.5,0.4]}\n'
for t in $(seq 3 1 80); do
    for kind in Durability Damage Speed Size RotatingSaw Drone BounceableSaw; do
        die+='{"at":'$t',"press":"Upgrade'$kind'Buy"}\n'
    done
done
die+='{"at":85,"pointer":"up"}\n'

shot settings-panel 4 "$play$touch"'{"at":3.0,"pointer":"up"}\n{"at":3.5,"press":"GameplaySettings"}\n'
shot result-fail 90 "$die"
# a run the autopilot played: its coins on the result screen, the wheel's needle mid-swing
shot result-wheel 900 '' --autoplay
shot result-success 12 "$play$touch"'{"at":3.0,"pointer":"up"}\n{"at":4.0,"key":"LeftMeta+LeftShift+W"}\n'
shot simulated-ad 7 "$play$touch"'{"at":3.0,"pointer":"up"}\n{"at":4.0,"key":"LeftMeta+LeftShift+W"}\n'
shot upgrade-choice-1280x720 4 "$play$touch"'{"at":3.0,"pointer":"up"}\n{"at":3.2,"key":"LeftShift+U"}\n' --window-size 1280x720
# before the first level-up (by 30 s the choice covers the HUD)
for size in 720x1280 1080x1920 600x1300 1280x720; do
    shot "hud-$size" 16 "$play$touch" --window-size "$size"
done
# the saw held still among the zombies: the heat gauge near its warning mark, coins flying in
shot hud-heat 10 "$play"'{"at":1.0,"pointer":"down","pos":[0.5,0.4]}\n'

# The loading screen shows at a session start only where a scene asks for it: a copy of the
# content that does.
cp -r content "$work/content"
sed -i 's/"AppLaunchMode": "LateGameplayLoad",/&\n            "LoadingScreenEnabled": true,/' "$work/content/scenes/arena1.json"
shot loading 0.5 '' --content "$work/content"

# The horde arena, the autopilot playing: about 2,000 zombies after 75 s and about 5,000 after
# 150 s. Its data folder is brought there first by skipping the three arenas (Left Shift + S).
printf '{"at":1.0,"key":"LeftShift+S"}\n{"at":3.0,"key":"LeftShift+S"}\n{"at":5.0,"key":"LeftShift+S"}\n' >"$work/horde-skip.jsonl"
for seconds in 75 150; do
    rm -rf "$work/horde-data"
    "$bin" --headless --seconds 8 --input "$work/horde-skip.jsonl" --data-dir "$work/horde-data" \
        --log-out "$work/horde-skip.log" >/dev/null
    LP_NUM_THREADS=0 "$bin" --headless --seed 3 --seconds "$seconds" --autoplay --data-dir "$work/horde-data" \
        --log-out "$work/horde-$seconds.log" --screenshot "$out/horde-$seconds.png" >/dev/null
    echo "$out/horde-$seconds.png"
done

# The window under a virtual X server, driven by real X11 mouse events: a click on PLAY, then a
# press and a drag on the floating joystick, held until the program quits and draws its last frame.
if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null; then
    cat >"$work/window.sh" <<SCRIPT
#!/usr/bin/env bash
LP_NUM_THREADS=0 "$PWD/$bin" --seconds 9 --data-dir "$work/window-data" --log-out "$work/window.log" \
    --screenshot "$PWD/$out/window-joystick-drag.png" >/dev/null 2>&1 &
program=\$!
sleep 3
window=\$(xdotool search --sync --onlyvisible --name . | head -1)
xdotool mousemove --window "\$window" 360 1012 click 1
sleep 1
xdotool mousemove --window "\$window" 300 900 mousedown 1
for i in 1 2 3 4 5 6 7 8; do xdotool mousemove --window "\$window" \$((300 + i * 12)) \$((900 - i * 12)); sleep 0.1; done
wait \$program
SCRIPT
    chmod +x "$work/window.sh"
    xvfb-run -a -s "-screen 0 720x1280x24" "$work/window.sh" && echo "$out/window-joystick-drag.png"
fi
