#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for
# a bounded time: fuzz/run.sh [SECONDS [TARGET...]] (default 60 s, every
# target). New corpus entries go to build-fuzz/corpus/TARGET; the seed
# corpus in fuzz/corpus/ is only read. A crash, a leak, undefined behaviour
# or a unit slower than 60 s ends the script with a non-zero status and
# leaves the input in build-fuzz/findings/. Without clang and its fuzzer
# runtime the script says so and exits 0.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(fasta_fuzz cmdline_fuzz search_fuzz dotplot_fuzz)

if ! command -v clang++ >/dev/null; then
  echo "fuzzing skipped: clang++ is not installed (apt-get install clang libclang-rt-dev)"
  exit 0
fi
if [ ! -f "$(clang++ -print-file-name=libclang_rt.fuzzer-x86_64.a)" ]; then
  echo "fuzzing skipped: the libFuzzer runtime of clang is missing (apt-get install libclang-rt-dev)"
  exit 0
fi

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DQARN_FUZZ=ON -DQARN_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}" >/dev/null

# Absolute: the whole-run targets work in a scratch folder of their own.
mkdir -p build-fuzz/findings
status=0
for target in "${targets[@]}"; do
  seeds=fuzz/corpus/${target%_fuzz}
  corpus=build-fuzz/corpus/$target
  log=build-fuzz/$target.log
  mkdir -p "$corpus"
  if build-fuzz/fuzz/$target -max_total_time="$seconds" -timeout=60 -close_fd_mask=2 -print_final_stats=1 \
       -artifact_prefix="$PWD/build-fuzz/findings/$target-" "$corpus" "$seeds" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "fuzz target $target: $runs runs in $seconds s, nothing found"
  else
    status=1
    echo "fuzz target $target FOUND A FAULT (input in build-fuzz/findings/):"
    grep -v '^#\|^INFO\|^stat::' "$log" | tail -60
  fi
done
exit $status
