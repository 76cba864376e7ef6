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
# One file at a time: the files share the machine's two cores, and with a DISPLAY also the
# keyboard focus that the file-dialog test types into.
exec node --test --test-concurrency=1 "$@"
