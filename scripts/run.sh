#!/usr/bin/env bash
# Sets everything up, builds the program and runs it in the current directory.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
workdir=$(pwd)
bash "$here/scripts/setup.sh"
source "$here/scripts/node-env.sh"
(cd "$here" && cmake --preset default >/dev/null && cmake --build --preset default -j "$(nproc)" --target lumoset)
cd "$workdir"
exec "$here/build/default/src/app/lumoset" "$@"
