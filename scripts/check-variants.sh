#!/usr/bin/env bash
# Builds every program variant that can be built here (scripts/build-variants.sh),
# runs the bundled example with each under its own MPI launcher and compares
# the result files with those of the main build's program (build/run/sim25d):
# they must be byte-identical. GPU-capable programs compute the example on
# the CPU ("Use CUDA = 0"); with the task's default "Use CUDA = 1" they must
# end at once with the no-device message and the code -1 on this machine,
# which has no GPU.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$root/build-variants/out"
work="$root/build-variants/example"
# Processes of each example run: process 0 deals the jobs, process 1 computes.
processes=2
concurrent_runs=4
inputs=(two-layers.vek runtask.ini)

bash "$root/scripts/build-variants.sh" "$out"

cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$root/build" --parallel "${SIM25D_JOBS:-8}" --target sim25d > /dev/null
reference_mpi="$(sed -n 's/^SIM25D_MPI:STRING=//p' "$root/build/CMakeCache.txt")"

launcher() { # <MPI of the program: openmpi or mpich>
  if [[ "$1" == openmpi ]]; then
    echo "mpirun.openmpi --allow-run-as-root --oversubscribe"
  else
    echo "mpirun.mpich"
  fi
}

# run_example <name> <program> <MPI> <Use CUDA: 0, 1 or empty to leave the task as it is>
# Runs in $work/<name>; leaves the console in <name>.console, the code in <name>.code.
run_example() {
  local name="$1" program="$2" mpi="$3" cuda="$4" dir="$work/$1"
  mkdir -p "$dir"
  cp "${inputs[@]/#/$root/examples/}" "$dir/"
  if [[ -n "$cuda" ]]; then
    printf '\n[GPU]\nUse CUDA = %s\n' "$cuda" >> "$dir/runtask.ini"
  fi
  local code=0
  (cd "$dir" && timeout 600 $(launcher "$mpi") -n "$processes" "$program") > "$work/$name.console" 2>&1 || code=$?
  echo "$code" > "$work/$name.code"
}

# Prints, for two files of equal size, how many 4-byte words differ and the
# largest difference of those words read as floats (little-endian; SEG-Y big-endian).
largest_difference() {
  /usr/bin/python3 - "$1" "$2" <<'EOF'
import sys, numpy as np
order = '>' if sys.argv[1].lower().endswith(('.sgy', '.segy')) else '<'
a, b = (np.fromfile(p, dtype=order + 'f4') for p in sys.argv[1:3])
d = np.flatnonzero(a.view('u4') != b.view('u4'))
diff = np.abs(a[d].astype(np.float64) - b[d].astype(np.float64))
print(f"    {d.size} of {a.size} words differ; largest difference {diff.max():.3e} "
      f"at word {d[diff.argmax()]} ({a[d[diff.argmax()]]:.9g} against {b[d[diff.argmax()]]:.9g}); "
      f"largest value of the file {np.nanmax(np.abs(a)):.3e}")
EOF
}

programs=()
for p in "$out"/sim25d_*; do
  programs+=("$(basename "$p")")
done

rm -rf "$work"
mkdir -p "$work"
runs=()
start() { # runs at most $concurrent_runs examples at a time
  while (($(jobs -rp | wc -l) >= concurrent_runs)); do
    wait -n || true
  done
  run_example "$@" &
  runs+=("$1")
}
start reference "$root/build/run/sim25d" "$reference_mpi" ""
for name in "${programs[@]}"; do
  mpi=mpich
  [[ "$name" == *_ompi* ]] && mpi=openmpi
  if [[ "$name" == sim25d_gpu_* ]]; then
    start "$name" "$out/$name" "$mpi" 0
    start "$name-no-device" "$out/$name" "$mpi" 1
  else
    start "$name" "$out/$name" "$mpi" ""
  fi
done
wait

failed=0
fail() {
  echo "FAIL $1: $2"
  tail -n 5 "$work/$1.console" | sed 's/^/    /'
  failed=1
}
if [[ "$(cat "$work/reference.code")" != 0 ]]; then
  fail reference "the main build's program exited with $(cat "$work/reference.code")"
fi
# Result files: all but the logs (which hold times) and the inputs.
find_args=()
diff_args=()
for f in 'Sim25D-*.log' "${inputs[@]}"; do
  find_args+=(! -name "$f")
  diff_args+=(-x "$f")
done
results=$(find "$work/reference" -type f "${find_args[@]}" | wc -l)
if ((results == 0)); then
  fail reference "the main build's program wrote no result files"
fi
echo "Example with $processes process(es): $results result files from the main build's program"
for run in "${runs[@]}"; do
  [[ "$run" == reference ]] && continue
  code="$(cat "$work/$run.code")"
  if [[ "$run" == *-no-device ]]; then
    # The computing processes report the missing device in their logs; the
    # master, which never looks for one, ends with them.
    if [[ "$code" != 255 ]] || ! grep -qs "GPU not found" "$work/$run"/Sim25D-*.log; then
      fail "$run" "expected the no-device message and exit code 255 (-1), got code $code"
    else
      echo "ok   $run: no device, exit code $code"
    fi
    continue
  fi
  if [[ "$code" != 0 ]]; then
    fail "$run" "exit code $code"
    continue
  fi
  differing=$(diff -rq "${diff_args[@]}" "$work/reference" "$work/$run" || true)
  if [[ -n "$differing" ]]; then
    fail "$run" "result files differ from the main build's"
    echo "$differing" | head -n 10 | sed 's/^/    /'
    mapfile -t pair < <(echo "$differing" | sed -n 's/^Files \(.*\) and \(.*\) differ$/\1\n\2/p' | head -n 2)
    if ((${#pair[@]} == 2)) && [[ $(stat -c %s "${pair[@]}" | uniq | wc -l) == 1 ]]; then
      largest_difference "${pair[@]}"
    fi
  else
    echo "ok   $run: $results result files byte-identical"
  fi
done
exit $failed
