#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; does nothing when all are there.
set -euo pipefail
pkgs=(cmake g++ make googletest libgtest-dev pkg-config
      g++-mingw-w64-i686 mingw-w64-i686-dev
      libavformat-dev libavcodec-dev libavutil-dev libswscale-dev ffmpeg
      clang libclang-rt-14-dev zlib1g-dev)
i386_pkgs=(wine wine32:i386)
missing=()
for p in "${pkgs[@]}" "${i386_pkgs[@]}"; do
  [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
