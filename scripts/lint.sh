#!/usr/bin/env bash
# Checks the tree's formatting and lints it: every C++ source against .clang-format, and the
# JavaScript and Vue sources with ESLint (frontend/eslint.config.js). Fails on any difference or
# lint error. With --fix, formats and fixes what the tools can instead.
#
#   bash scripts/lint.sh [--fix]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
source scripts/node-env.sh

fix=0
[[ "${1:-}" == "--fix" ]] && fix=1

# Ours only: third_party/ keeps its files as their authors wrote them.
mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.c' ':!:third_party/*')
status=0
if ((fix)); then
  clang-format -i "${sources[@]}"
else
  echo "== formatting: ${#sources[@]} C++ sources against .clang-format"
  clang-format --dry-run -Werror "${sources[@]}" || status=1
fi

echo "== lint: ESLint"
if ((fix)); then
  (cd frontend && npm run --silent lint -- --fix) || status=1
else
  (cd frontend && npm run --silent lint) || status=1
fi
exit "$status"
