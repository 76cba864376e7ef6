#!/usr/bin/env bash
# Builds the program with WebDriver automation (automated/lumoset of the default preset's build)
# and runs the end-to-end tests through the real window with Node's test runner. With no DISPLAY set, each test file starts a private Xvfb
# (e2e/lib/display.mjs); with one set, the tests run on that display.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
source scripts/node-env.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target lumoset_automated
cmake -DDIR="$here/e2e" -DNPM=npm -P scripts/npm_ci.cmake
cd e2e
# With a DISPLAY the files share its keyboard focus, which the file-dialog test types into: one
# file at a time. Without one each file has a virtual display of its own, and two files run side
# by side: most of their time is spent waiting for windows and browsers, not computing (on two
# cores the suite took 152 s that way, 261 s one file at a time).
concurrency=1
if [[ -z "${DISPLAY:-}" ]] && (($(nproc) >= 2)); then concurrency=2; fi
exec node --test --test-concurrency="$concurrency" "$@"
