#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need; quick when all are present.
set -euo pipefail

packages=(build-essential cmake libgtest-dev libbenchmark-dev
          python3 python3-numpy python3-scipy python3-segyio)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi
