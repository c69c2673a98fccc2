#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need.
# Quick when everything is already there: it only calls apt-get for what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libsqlite3-dev libpugixml-dev nlohmann-json3-dev libcli11-dev libsdl2-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libbullet-dev
  librecast-dev
  strace  # the progress kill test stops the game at each write of its store
  libcurl4-openssl-dev zlib1g-dev openssl libssl-dev
  clang-14 libclang-rt-14-dev clang-format-14
  # the window and renderer: GL ES 3 and EGL headers, Mesa's drivers (llvmpipe renders offscreen
  # where there is no GPU or display), stb_truetype / stb_image_write, the DejaVu font
  libgles-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libstb-dev fonts-dejavu-core
  xvfb xauth  # a virtual display for trying the window on a machine without one
  xdotool     # real mouse events for the window screenshot of scripts/screenshots.sh
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "installing: ${missing[*]}"
sudo_cmd=""
if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo_cmd apt-get update -qq
$sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
