#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need; quick when all are present.
set -euo pipefail

packages=(build-essential cmake libgtest-dev libbenchmark-dev
          libopenmpi-dev openmpi-bin libmpich-dev mpich
          clang libclang-rt-14-dev libfuzzer-14-dev
          python3 python3-numpy python3-scipy python3-segyio python3-scikit-fmm
          strace)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  apt-get -o DPkg::Lock::Timeout=600 update
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
fi
