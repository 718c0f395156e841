#!/usr/bin/env bash
# Installs what is missing, builds the sim25d program and runs the bundled
# example (examples/) in build/example/, where the run leaves its files.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$root/build"

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" --parallel 8 --target sim25d

work="$build_dir/example"
rm -rf "$work"
mkdir -p "$work"
cp "$root/examples/two-layers.vek" "$root/examples/runtask.ini" "$work/"
cd "$work"
status=0
"$build_dir/run/sim25d" > sim25d-output.txt || status=$?
tail -n 4 sim25d-output.txt
echo "Full output: $work/sim25d-output.txt"
echo "Results in $work:"
ls -1 "$work" | grep -E '^two-layers\+(Gath|Snap)' || true
exit $status
