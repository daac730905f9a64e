#!/usr/bin/env bash
# Installs every package the build, the demo and the tests need (Debian 12). Safe to run
# again: it asks apt only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ccache
  libsdl2-dev libvorbis-dev libfreetype-dev libfontconfig-dev libharfbuzz-dev libgtk-3-dev
  libegl-dev libegl1-mesa-dev libgl-dev libgl1-mesa-dri libglu1-mesa-dev libpng-dev
  libcli11-dev libyaml-cpp-dev libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev graphviz
  ffmpeg xvfb xauth xdotool x11-utils clang-14 libfuzzer-14-dev libclang-rt-14-dev
  fonts-liberation2 fonts-dejavu-core sound-theme-freedesktop
  help2man lintian desktop-file-utils dpkg-dev mmdebstrap unzip
  parallel openssh-client openssh-server rsync util-linux
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
  "${missing[@]}"
