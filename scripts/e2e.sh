#!/usr/bin/env bash
# Builds the program with WebDriver automation and runs the end-to-end checks through the real
# window, under a virtual display when there is none.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
cmake --preset e2e >/dev/null
cmake --build --preset e2e -j "$(nproc)"
if [[ -n "${DISPLAY:-}" ]]; then
  node e2e/smoke.mjs
else
  xvfb-run -a -s "-screen 0 1280x800x24" node e2e/smoke.mjs
fi
