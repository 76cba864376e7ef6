#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UndefinedBehaviorSanitizer on;
# line tables only, -g1, which is what a report's stack needs)
# and runs each for a bounded time, starting from the seed corpora in fuzz/corpus. Any crash,
# sanitizer report, broken promise or input that runs longer than the time-out fails the run;
# the input that did it is kept in build/fuzz/artifacts.
#
#   bash scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

seconds=${1:-${LUMOSET_FUZZ_SECONDS:-60}}
build=build/fuzz
targets=(fuzz_read_record fuzz_link_host fuzz_bridge_message)

echo "== fuzz: building ${targets[*]} with clang"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO='-O2 -g1 -DNDEBUG' \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO='-O2 -g1 -DNDEBUG' -DLUMOSET_FUZZ=ON -DLUMOSET_TESTS=OFF -DLUMOSET_SHELL=OFF \
  -DLUMOSET_SANITIZE=address,undefined >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=abort_on_error=0:detect_leaks=1
mkdir -p "$build/artifacts"
# Each libFuzzer run is one thread, and all targets run side by side. Where there are more
# targets than cores, each runs longer in proportion, so that each still gets its seconds of a
# core (three targets on two cores: 90 s each, together).
cores=$(nproc)
run_for=$seconds
if ((${#targets[@]} > cores)); then run_for=$(((seconds * ${#targets[@]} + cores - 1) / cores)); fi
run_target() {
  local target=$1 seeds=fuzz/corpus/${1#fuzz_}
  # New inputs go to a corpus of this build, so the seeds in the repository stay small.
  local corpus=$build/corpus/${target#fuzz_}
  mkdir -p "$corpus"
  "$build/fuzz/$target" -max_total_time="$run_for" -timeout=10 -rss_limit_mb=2048 \
    -dict=fuzz/json.dict -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target-" "$corpus" "$seeds" >"$build/$target.log" 2>&1
}
declare -A outcome
for target in "${targets[@]}"; do
  echo "== fuzz: $target for ${run_for}s"
  run_target "$target" &
  outcome[$target]=$!
done
for target in "${targets[@]}"; do
  if wait "${outcome[$target]}"; then outcome[$target]=passed; else outcome[$target]=FAILED; fi
done

passed=0
failed=0
for target in "${targets[@]}"; do
  if [[ ${outcome[$target]} == passed ]]; then
    tail -n 12 "$build/$target.log" | grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb|Done)" || true
    echo "$target: passed"
    passed=$((passed + 1))
  else
    tail -n 60 "$build/$target.log"
    echo "$target: FAILED (log: $build/$target.log)"
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
((failed == 0))
