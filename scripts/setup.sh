#!/bin/sh
# Shared set-up of run.sh and test.sh: Debian packages, configure, build.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
packages="cmake g++ pkg-config libglfw3-dev libgl-dev libglu1-mesa-dev libpng-dev
  libjpeg62-turbo-dev zlib1g-dev libmpg123-dev libsdl2-dev libkissfft-dev libcli11-dev
  libgtest-dev libgmock-dev libfreetype-dev fonts-dejavu-core libmp3lame-dev
  libcairo2-dev libfontconfig-dev
  libx11-dev xvfb xauth xdotool lame pulseaudio libpulse-dev libgl1-mesa-dri
  libegl-dev libegl-mesa0 libavcodec-dev libavformat-dev libswscale-dev libswresample-dev
  libavutil-dev"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
fi
cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" -j"$(nproc)"
