#!/usr/bin/env bash
# Installs what the program variants need beyond scripts/install-deps.sh;
# quick when all is present.
#   - the 32-bit toolchain (g++-multilib) and the i386 libraries that MPICH's
#     static library links (libhwloc-dev:i386);
#   - MPICH's i386 headers and static library, unpacked (not installed) into
#     build-variants/i386-mpich: Debian's libmpich-dev:i386 depends on the
#     i386 compilers, which would replace the 64-bit ones, so it cannot be
#     installed next to them. apt checks the package against the archive's
#     signed index when it downloads it.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
mpich_root="$root/build-variants/i386-mpich"
apt=(apt-get -o DPkg::Lock::Timeout=600)

bash "$root/scripts/install-deps.sh"

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  "${apt[@]}" update
fi

packages=(g++-multilib libhwloc-dev:i386)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  "${apt[@]}" update
  DEBIAN_FRONTEND=noninteractive "${apt[@]}" install -y --no-install-recommends "${missing[@]}"
fi

# The same MPICH release as the 64-bit one, so both use the same launcher.
version="$(dpkg-query -W -f='${Version}' libmpich-dev)"
stamp="$mpich_root/.version"
if [[ "$(cat "$stamp" 2>/dev/null)" != "$version" ]]; then
  echo "Unpacking libmpich-dev:i386 $version into $mpich_root"
  download="$(mktemp -d)"
  trap 'rm -rf "$download"' EXIT
  (cd "$download" && "${apt[@]}" -o APT::Sandbox::User=root download "libmpich-dev:i386=$version")
  rm -rf "$mpich_root"
  mkdir -p "$mpich_root"
  dpkg-deb -x "$download"/libmpich-dev_*_i386.deb "$mpich_root"
  echo "$version" > "$stamp"
fi
