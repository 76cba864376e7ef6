#!/usr/bin/env bash
# Builds what the benchmarks need and runs them all, under a virtual display when there is
# none and on a session bus of their own; prints the table (bench/run.mjs says what each
# figure is). Options go to bench/run.mjs, e.g. --runs 5.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/setup.sh >/dev/null

echo "== building the program, the floors and the harness" >&2
cmake --preset bench >/dev/null
cmake --build --preset bench -j 2 --target lumoset floor_window window_watch tiny_program link_browser backend_bench >/dev/null
cmake --preset bench-webdriver >/dev/null
cmake --build --preset bench-webdriver -j 2 --target lumoset floor_window >/dev/null

# The session bus's services write to standard output; the table comes through a file.
table=$(mktemp)
trap 'rm -f "$table"' EXIT
command=(dbus-run-session -- node bench/run.mjs --table "$table" "$@")
status=0
if [[ -n "${DISPLAY:-}" ]]; then
  "${command[@]}" >&2 || status=$?
else
  xvfb-run -a -s "-screen 0 1280x800x24" "${command[@]}" >&2 || status=$?
fi
cat "$table"
exit "$status"
