#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need; does nothing when all are there.
set -euo pipefail
pkgs=(cmake g++ make googletest libgtest-dev pkg-config
      g++-mingw-w64-i686 mingw-w64-i686-dev
      libavformat-dev libavcodec-dev libavutil-dev libswscale-dev ffmpeg
      clang libclang-rt-14-dev zlib1g-dev libopenexr-dev
      slurm-wlm xfsprogs
      user-mode-linux nfs-kernel-server kmod iproute2)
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
# Packages with daemons (slurmctld, slurmd, munge) must not start them: the tests start their own.
# Without a policy-rc.d, invoke-rc.d would run their init scripts; one that forbids it is put in
# place for the install and removed after it.
policy=/usr/sbin/policy-rc.d
if [ ! -e $policy ]; then
  $SUDO sh -c "printf '#!/bin/sh\\nexit 101\\n' >$policy && chmod 755 $policy"
  trap '$SUDO rm -f $policy' EXIT
fi
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
