#!/usr/bin/env bash
# Sets everything up, then runs every test suite: C++ (CTest), the page (Vitest) and the
# end-to-end tests through the real window (under a virtual display when there is none).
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
