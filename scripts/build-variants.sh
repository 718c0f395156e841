#!/usr/bin/env bash
# Builds every program variant that can be built here and the object modules
# into one folder (default build-variants/out), after installing what they
# need. Variants that cannot be built are named with the reason.
#   bash scripts/build-variants.sh [output folder]
# SIM25D_JOBS sets the parallel jobs of each build (default 8).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$(realpath -m "${1:-$root/build-variants/out}")"
jobs="${SIM25D_JOBS:-8}"

bash "$root/scripts/install-variant-deps.sh"

cd "$root"
rm -rf "$out"
mkdir -p "$out"
# The two word sizes are two build folders; within each, the libraries are
# compiled once for all the programs and modules they hold.
for size in 64 32; do
  log="$root/build-variants/configure-$size.log"
  if ! cmake --preset "variants$size" > "$log" 2>&1; then
    cat "$log"
    exit 1
  fi
  grep -E "^-- (MPI|Variant)" "$log" || true
  cmake --build --preset "variants$size" --parallel "$jobs"
  cmake --install "build-variants/$size" --prefix "$out" > /dev/null
done
echo "Deliverables in $out:"
ls "$out"
