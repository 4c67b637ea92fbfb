#!/usr/bin/env bash
# Installs the Debian packages the suite builds, runs and tests with, when
# they are missing. Installing needs root; without it the missing packages
# are named and the script fails.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  libsdl2-dev libpng-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  tmux xvfb xdotool imagemagick libx11-dev
  man-db
  python3
  libboost-dev
  lintian
  chromium chromium-driver python3-selenium
  python3-pyvisa python3-pyvisa-py
  libzmq3-dev cppzmq-dev python3-zmq
  python3-numpy python3-pytest
)
# Enough to build and run the programs.
[ "${1:-}" = "--run-only" ] && packages=(build-essential cmake pkg-config libsdl2-dev libpng-dev libboost-dev libzmq3-dev cppzmq-dev)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
