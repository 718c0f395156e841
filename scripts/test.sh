#!/usr/bin/env bash
# Installs what the build and the tests need, builds, and runs the test suite.
#   bash scripts/test.sh             Release build in build/
#   bash scripts/test.sh --sanitize  ASan + UBSan build in build-sanitize/
#   bash scripts/test.sh --mpich     Release build against MPICH in build-mpich/,
#                                    only the multi-process tests (label "mpi")
#   bash scripts/test.sh --long      Release build in build/, only the slow
#                                    physics checks (label "long")
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$root/build"
cmake_args=(-DCMAKE_BUILD_TYPE=Release)
build_targets=()
ctest_selection=(-LE long)
if [[ "${1:-}" == "--sanitize" ]]; then
  build_dir="$root/build-sanitize"
  cmake_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DSIM25D_SANITIZE=ON)
elif [[ "${1:-}" == "--mpich" ]]; then
  # The default build links Open MPI; the multi-process tests also run
  # against the other implementation. Only what they start is built.
  build_dir="$root/build-mpich"
  cmake_args=(-DCMAKE_BUILD_TYPE=Release -DSIM25D_MPI=mpich)
  build_targets=(--target run_mpitests)
  ctest_selection=(-L mpi)
elif [[ "${1:-}" == "--long" ]]; then
  ctest_selection=(-L long)
elif [[ -n "${1:-}" ]]; then
  echo "usage: bash scripts/test.sh [--sanitize | --mpich | --long]" >&2
  exit 2
fi

bash "$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build_dir" "${cmake_args[@]}"
cmake --build "$build_dir" --parallel "$(nproc)" "${build_targets[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# The slow physics checks (label "long") run with --long.
cd "$build_dir"
ctest --output-on-failure --parallel "$(nproc)" --timeout 300 "${ctest_selection[@]}"
