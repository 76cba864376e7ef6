#!/usr/bin/env bash
# Sets everything up, then runs every test suite: C++ (CTest), the C++ suite again under
# AddressSanitizer + UndefinedBehaviorSanitizer and under ThreadSanitizer, a bounded libFuzzer
# run of each fuzz target, the page (Vitest) and the end-to-end tests through the real window
# (under a virtual display when there is none).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/setup.sh

jobs=$(nproc)
failed=()

echo "== C++ build and tests"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs" || failed+=("c++")

# The same C++ suite under the sanitizers (backend only: the window shell is off there). Any
# report fails the test that made it.
echo "== C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --preset asan -j "$jobs" || failed+=("asan")

echo "== C++ tests under ThreadSanitizer"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --preset tsan -j "$jobs" || failed+=("tsan")

echo "== fuzzing, a bounded run of each target"
bash scripts/fuzz.sh || failed+=("fuzz")

if [[ -f frontend/package.json ]]; then
  echo "== page tests"
  (cd frontend && npm test) || failed+=("page")
fi

if [[ -f e2e/package.json ]]; then
  echo "== end-to-end tests"
  bash scripts/e2e.sh || failed+=("e2e")
fi

if ((${#failed[@]})); then
  echo "FAILED suites: ${failed[*]}"
  exit 1
fi
echo "all suites passed"
