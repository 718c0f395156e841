#!/usr/bin/env bash
# Builds the fuzz targets of the file readers with clang (libFuzzer, ASan and
# UBSan) in build-fuzz/, writes their seed corpora with the system's own
# writers, and fuzzes the four targets side by side.
#   bash scripts/fuzz.sh [seconds] [workers]
# seconds: time per target (default 60); workers: processes per target
# (default 1). Fails when any target finds a crash, a leak, a hang or an
# allocation beyond the limit; the reproducers are kept in
# build-fuzz/findings/<target>/ and can be replayed with
#   build-fuzz/<target> <reproducer>
# (SIM25D_FUZZ_VERBOSE=1 shows the readers' messages). The build uses every
# core unless SIM25D_BUILD_JOBS says otherwise.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
workers="${2:-1}"
if ! [[ "$seconds" =~ ^[0-9]+$ && "$workers" =~ ^[0-9]+$ && "$seconds" -gt 0 && "$workers" -gt 0 ]]; then
  echo "usage: bash scripts/fuzz.sh [seconds] [workers]" >&2
  exit 2
fi
build="$root/build-fuzz"

bash "$root/scripts/install-deps.sh"
CC=clang CXX=clang++ cmake -S "$root/tests/fuzz" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "${SIM25D_BUILD_JOBS:-$(nproc)}"

rm -rf "$build/seeds"
"$build/fuzz_seeds" "$build/seeds" "$root/tests/fixtures/model"

# Longest input per target: a few times its largest seed.
declare -A max_len=([tracefile]=16384 [model]=16384 [dictionary]=4096 [recovery]=2048)

# The targets write their input files for every run: keep them in memory.
if [[ -z "${TMPDIR:-}" && -d /dev/shm && -w /dev/shm ]]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
pids=()
for name in tracefile model dictionary recovery; do
  run="$build/run/$name"
  findings="$build/findings/$name"
  corpus="$build/corpus/$name"
  mkdir -p "$run" "$findings" "$corpus"
  rm -f "$findings"/* "$run"/fuzz-*.log
  # The readers append every message to the process log of the working
  # folder: let it go nowhere.
  ln -sfn /dev/null "$run/Sim25D-0.log"
  parallel=()
  if ((workers > 1)); then parallel=(-fork="$workers"); fi
  (
    cd "$run"
    "$build/${name}_fuzz" "${parallel[@]}" -max_total_time="$seconds" -timeout=20 \
      -rss_limit_mb=2048 -malloc_limit_mb=2048 -max_len="${max_len[$name]}" \
      -artifact_prefix="$findings/" -print_final_stats=1 \
      "$corpus" "$build/seeds/$name" >"$run/fuzz.log" 2>&1
  ) &
  pids+=($!)
done

failed=0
i=0
for name in tracefile model dictionary recovery; do
  status=0
  wait "${pids[$i]}" || status=$?
  i=$((i + 1))
  findings="$build/findings/$name"
  runs="$(grep -oE '^#[0-9]+' "$build/run/$name/fuzz.log" | tail -n 1 | tr -d '#' || true)"
  if ((status != 0)) || compgen -G "$findings/*" >/dev/null; then
    failed=1
    echo "FUZZ FAILURE: ${name}_fuzz (exit $status); reproducers in $findings:"
    ls -1 "$findings" || true
    tail -n 60 "$build/run/$name/fuzz.log"
  else
    echo "${name}_fuzz: ${runs:-?} runs in ${seconds} s without a finding"
  fi
done
exit "$failed"
