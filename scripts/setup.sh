#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run; quiet, and a no-op
# when everything is there. Needs root (or sudo) on a fresh Debian 12 machine.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  libpcap-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  iproute2 procps tshark socat
  # orvx graph draws PNG with Graphviz's dot; its test checks the picture.
  graphviz
  clang clang-format libfuzzer-14-dev libclang-rt-14-dev
  # The Python package: built offline with Debian's setuptools into a virtual environment,
  # tested with pytest, its types checked with mypy. setcap for the programs' capabilities.
  python3 python3-venv python3-setuptools python3-wheel python3-pytest mypy libcap2-bin
  # The Debian package: cpack finds the programs' dependencies with file and dpkg-shlibdeps.
  dpkg-dev file
  # The desktop programs, their GUI tests in a real X server (with a window manager for the
  # screenshots), and the fonts their captions need (Latin; the Chinese captions of the tools).
  qt6-base-dev qt6-qpa-plugins libgl-dev
  xvfb xauth x11-utils openbox imagemagick
  fonts-dejavu-core fonts-wqy-microhei fonts-noto-cjk
)

missing=()
for package in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
((${#missing[@]} == 0)) && exit 0

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq >/dev/null
$SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
