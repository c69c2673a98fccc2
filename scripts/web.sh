#!/usr/bin/env bash
# The game in a browser: WebAssembly + WebGL2 with Debian's emscripten.
#
#   scripts/web.sh            installs what it needs, builds the libraries once into
#                             build/web-deps/ and the game into build/web/
#   scripts/web.sh --serve    the same, then serves build/web on 127.0.0.1 and prints the address
#   scripts/web.sh --test     the same, then runs the browser tests (tests/web/run.mjs)
#   scripts/web.sh --bench    the same, then the arena's frame benchmark as WebAssembly under
#                             node (Google Benchmark built for it) and one autoplayed run in the
#                             page (tests/web/bench.mjs)
#
# Everything comes from Debian: the compiler (emscripten 3.1.6), the libraries' sources (apt-get
# source through a deb-src entry), Chromium for the tests. Emscripten's "ports" download from the
# internet and are not used. A second run rebuilds only the game.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
deps="$root/build/web-deps"
out="$root/build/web"
jobs="${WEB_JOBS:-6}"
mode="${1:-build}"
port="${WEB_PORT:-8080}"
case "$mode" in
  build | --serve | --test | --bench) ;;
  *)
    echo "usage: scripts/web.sh [--serve | --test | --bench]" >&2
    exit 2
    ;;
esac

sudo_cmd=""
if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi

# --- Debian packages --------------------------------------------------------------------------
packages=(emscripten dpkg-dev cmake ninja-build tcl fonts-dejavu-core libstb-dev nlohmann-json3-dev libcli11-dev
  chromium chromium-driver nodejs gzip)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
need_src=0
[ -f "$deps/src/.fetched" ] || need_src=1
if [ ${#missing[@]} -gt 0 ] || [ $need_src -eq 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # The libraries are built from Debian's own source packages: a deb-src entry for the archive
  # the machine already uses.
  if ! grep -rqs "deb-src" /etc/apt/sources.list /etc/apt/sources.list.d/; then
    echo "web: adding a deb-src entry for Debian's source packages"
    suite="$(. /etc/os-release && echo "$VERSION_CODENAME")"
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s %s-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$suite" "$suite" | $sudo_cmd tee /etc/apt/sources.list.d/debian-src.sources >/dev/null
    $sudo_cmd apt-get update -qq
  fi
  if [ ${#missing[@]} -gt 0 ]; then
    echo "web: installing ${missing[*]}"
    $sudo_cmd apt-get update -qq
    $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
fi

# --- emscripten with a writable cache ---------------------------------------------------------
# Debian's emscripten has a frozen, prebuilt cache of its system libraries. A copy of it made of
# links (small, instant) under build/web-deps lets emcc add what it generates for a build.
mkdir -p "$deps"
export EM_CONFIG="$deps/emscripten.cfg"
if [ ! -f "$EM_CONFIG" ]; then
  rm -rf "$deps/em-cache"
  cp -rs /usr/share/emscripten/cache "$deps/em-cache"
  rm -f "$deps/em-cache/cache.lock"
  grep -v '^FROZEN_CACHE' /usr/share/emscripten/.emscripten >"$EM_CONFIG.tmp"
  printf "FROZEN_CACHE = False\nCACHE = '%s'\n" "$deps/em-cache" >>"$EM_CONFIG.tmp"
  mv "$EM_CONFIG.tmp" "$EM_CONFIG"
fi
# emcc's JavaScript tools run on the machine's node: Debian's node modules, and no built-in fetch
# (emscripten 3.1.6 takes a global fetch for a browser).
export NODE_PATH="/usr/share/nodejs:/usr/lib/nodejs${NODE_PATH:+:$NODE_PATH}"
export EM_NODE_JS_FLAGS="--no-experimental-fetch"
nodecfg="$deps/node-no-fetch.sh"
if [ ! -x "$nodecfg" ]; then
  printf '#!/bin/sh\nexec /usr/bin/node --no-experimental-fetch "$@"\n' >"$nodecfg"
  chmod +x "$nodecfg"
  sed -i "s|^NODE_JS = .*|NODE_JS = '$nodecfg'|" "$EM_CONFIG"
fi
toolchain=/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake
prefix="$deps/prefix"
# The libraries are built for size, except the two the simulation spends its time in (physics,
# the nav-mesh crowd), built for speed like the game; wasm tail calls throughout (the coroutines).
lib_flags="-Os -DNDEBUG -mtail-call"
fast_flags="-O2 -DNDEBUG -mtail-call"

# --- the libraries, once ----------------------------------------------------------------------
src="$deps/src"
if [ ! -f "$src/.fetched" ]; then
  echo "web: fetching the libraries' Debian sources"
  rm -rf "$src" && mkdir -p "$src"
  (cd "$src" && apt-get source -qq libsdl2 bullet recastnavigation sqlite3 pugixml zlib 2>&1 |
    grep -v '^W: Download is performed unsandboxed\|^dpkg-source: info' || true)
  touch "$src/.fetched"
fi
srcdir() { find "$src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -n1; }

cmake_lib() {  # name source-dir flags cmake-args...
  local name="$1" dir="$2" flags="$3"
  shift 3
  [ -f "$deps/.built-$name" ] && return 0
  echo "web: building $name"
  local started=$SECONDS
  rm -rf "$deps/build-$name"
  emcmake cmake -S "$dir" -B "$deps/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" "$@" >"$deps/build-$name.log" 2>&1 ||
    { tail -30 "$deps/build-$name.log"; exit 1; }
  ninja -C "$deps/build-$name" -j"$jobs" install >>"$deps/build-$name.log" 2>&1 ||
    { tail -30 "$deps/build-$name.log"; exit 1; }
  touch "$deps/.built-$name"
  echo "web: $name built in $((SECONDS - started)) s"
}

deps_started=$SECONDS
# zlib: its few C files compiled directly (its CMake file wants Windows resources Debian's
# source package leaves out).
if [ ! -f "$deps/.built-zlib" ]; then
  echo "web: building zlib"
  z="$(srcdir zlib)"
  # (a CMake configure of the tree renames zconf.h out of the way)
  [ -f "$z/zconf.h" ] || cp "$z/zconf.h.included" "$z/zconf.h"
  rm -rf "$deps/build-zlib" && mkdir -p "$deps/build-zlib" "$prefix/lib" "$prefix/include"
  for c in adler32 compress crc32 deflate inffast inflate inftrees trees uncompr zutil; do
    emcc $lib_flags -DHAVE_UNISTD_H -c "$z/$c.c" -o "$deps/build-zlib/$c.o"
  done
  emar rcs "$prefix/lib/libz.a" "$deps/build-zlib"/*.o
  cp "$z/zlib.h" "$z/zconf.h" "$prefix/include/"
  touch "$deps/.built-zlib"
fi
cmake_lib sdl2 "$(srcdir libsdl2)" "$lib_flags" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=OFF \
  -DSDL_THREADS=OFF
cmake_lib bullet "$(srcdir bullet)" "$fast_flags" -DBUILD_SHARED_LIBS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF \
  -DBUILD_BULLET2_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF \
  -DINSTALL_LIBS=ON -DUSE_GRAPHICAL_BENCHMARK=OFF -DBUILD_BULLET3=OFF -DUSE_GLUT=OFF -DENABLE_VHACD=OFF -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF
cmake_lib recast "$(srcdir recastnavigation)" "$fast_flags" -DRECASTNAVIGATION_DEMO=OFF -DRECASTNAVIGATION_TESTS=OFF \
  -DRECASTNAVIGATION_EXAMPLES=OFF -DBUILD_SHARED_LIBS=OFF
cmake_lib pugixml "$(srcdir pugixml)" "$lib_flags" -DBUILD_SHARED_LIBS=OFF -DPUGIXML_BUILD_TESTS=OFF
if [ "$mode" = --bench ]; then
  if [ -z "$(srcdir benchmark)" ]; then (cd "$src" && apt-get source -qq benchmark 2>&1 |
    grep -v '^W: Download is performed unsandboxed\|^dpkg-source: info' || true); fi
  cmake_lib benchmark "$(srcdir benchmark)" "$fast_flags" -DBENCHMARK_ENABLE_TESTING=OFF \
    -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_LTO=OFF \
    -DGIT_VERSION="$(basename "$(srcdir benchmark)" | sed "s/^benchmark-//")"
fi

# SQLite: the amalgamation, made from the source tree by its own tools on the host (tclsh),
# compiled by emcc.
if [ ! -f "$deps/.built-sqlite" ]; then
  echo "web: building sqlite"
  rm -rf "$deps/build-sqlite" && mkdir -p "$deps/build-sqlite" "$prefix/lib" "$prefix/include"
  (cd "$deps/build-sqlite" && "$(srcdir sqlite3)/configure" -q >/dev/null && make -s sqlite3.c >/dev/null)
  emcc $lib_flags -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_THREADSAFE=0 -DSQLITE_DEFAULT_FOREIGN_KEYS=0 \
    -c "$deps/build-sqlite/sqlite3.c" -o "$deps/build-sqlite/sqlite3.o"
  emar rcs "$prefix/lib/libsqlite3.a" "$deps/build-sqlite/sqlite3.o"
  cp "$deps/build-sqlite/sqlite3.h" "$deps/build-sqlite/sqlite3ext.h" "$prefix/include/" 2>/dev/null ||
    cp "$deps/build-sqlite/sqlite3.h" "$prefix/include/"
  touch "$deps/.built-sqlite"
fi

# The header-only libraries come from Debian's -dev packages; stb's two implementations the
# engine uses are compiled here (Debian ships them as a host library).
if [ ! -f "$deps/.built-headers" ]; then
  mkdir -p "$prefix/include" "$prefix/lib"
  rm -rf "$prefix/include/nlohmann" "$prefix/include/CLI" "$prefix/include/stb"
  cp -r /usr/include/nlohmann "$prefix/include/"
  cp -r /usr/include/CLI "$prefix/include/"
  cp -r /usr/include/stb "$prefix/include/"
  printf '#define STB_TRUETYPE_IMPLEMENTATION\n#include <stb_truetype.h>\n#define STB_IMAGE_WRITE_IMPLEMENTATION\n#include <stb_image_write.h>\n' \
    >"$deps/stb.c"
  emcc $lib_flags -I"$prefix/include/stb" -c "$deps/stb.c" -o "$deps/stb.o"
  emar rcs "$prefix/lib/libstb.a" "$deps/stb.o"
  touch "$deps/.built-headers"
fi
echo "web: libraries ready in $deps ($((SECONDS - deps_started)) s)"

# --- the game ---------------------------------------------------------------------------------
game_started=$SECONDS
gb="$root/build/web-cmake"
# -O2, as measured: the simulation runs about twice as fast as at -Os (0.17 against 0.35 ms a
# frame for the same autoplayed run) for 0.12 MB more of gzip.
emcmake cmake -S "$root" -B "$gb" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DSA_WEB_DEPS="$prefix" \
  -DSA_BUILD_TESTS=OFF -DSA_BUILD_BENCH="$([ "$mode" = --bench ] && echo ON || echo OFF)" -DSA_WERROR=ON -DCMAKE_FIND_ROOT_PATH="$prefix" >"$gb.log" 2>&1 ||
  { tail -30 "$gb.log"; exit 1; }
ninja -C "$gb" -j"$jobs" sawarena || exit 1
mkdir -p "$out"
cp "$gb/src/game/sawarena.js" "$gb/src/game/sawarena.wasm" "$gb/src/game/sawarena.data" "$out/"
cp "$root/src/engine/platform/web/index.html" "$root/src/engine/platform/web/manifest.webmanifest" "$out/"
echo "web: game built in $((SECONDS - game_started)) s"
total=0
total_gz=0
for f in index.html manifest.webmanifest sawarena.js sawarena.wasm sawarena.data; do
  raw=$(stat -c %s "$out/$f")
  gz=$(gzip -9 -c "$out/$f" | wc -c)
  total=$((total + raw))
  total_gz=$((total_gz + gz))
  printf 'web: %-21s %9d bytes, %8d gzip\n' "$f" "$raw" "$gz"
done
printf 'web: everything the page loads: %d bytes, %d gzip\n' "$total" "$total_gz"

case "$mode" in
  --serve)
    exec node "$root/tests/web/serve.mjs" "$out" "$port"
    ;;
  --bench)
    ninja -C "$gb" -j"$jobs" bench_arena
    echo "web: the arena frame, WebAssembly under node ($(node --version)):"
    node --no-experimental-fetch "$gb/bench/bench_arena.js" --benchmark_filter='BM_ArenaFrame/' --benchmark_min_time=2
    if [ ! -d "$root/tests/web/node_modules/puppeteer-core" ]; then
      (cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
    fi
    echo "web: one autoplayed run in the page (seed 4):"
    exec timeout 300 node "$root/tests/web/bench.mjs" "$out" 4
    ;;
  --test)
    # puppeteer-core from npm (it never downloads a browser: the tests use Debian's Chromium)
    if [ ! -d "$root/tests/web/node_modules/puppeteer-core" ]; then
      (cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
    fi
    exec timeout 300 node "$root/tests/web/run.mjs" "$out"
    ;;
  *) ;;
esac
