#!/usr/bin/env bash
# Installs what Zorq needs to build, run and test on Debian 12. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  freeglut3-dev libglu1-mesa-dev libgl1-mesa-dri mesa-utils libx11-dev
  libfreeimage-dev libjansson-dev liboscpack-dev libexpat1-dev
  libcurl4 libmariadb3
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth x11-utils zenity xdotool xdg-utils liblo-tools ffmpeg
  mariadb-server galera-4 rsync python3 gcovr
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: everything is installed"
  exit 0
fi
echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
