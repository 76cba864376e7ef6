#!/usr/bin/env bash
# Builds what the benchmarks need and runs them all, under a virtual display when there is
# none and on a session bus of their own; prints the table (bench/run.mjs says what each
# figure is). Options go to bench/run.mjs, e.g. --runs 5.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
bash scripts/setup.sh >/dev/null

# With --only, only what those parts need is built (the transfer needs the program alone, the
# shared start the program and the small executable).
only=window,breakdown,scroll,search,calls,backend,idle,links,transfer,shared
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  [[ "${args[i]}" == --only ]] && only=${args[i + 1]:-}
done
wants() {
  local part
  for part in "$@"; do [[ ",$only," == *",$part,"* ]] && return 0; done
  return 1
}

echo "== building the program, the floors and the harness" >&2
cmake --preset bench >/dev/null
targets=(lumoset)
wants window breakdown scroll search calls idle links && targets+=(floor_window window_watch)
wants window scroll search idle backend shared && targets+=(tiny_program)
wants links && targets+=(link_browser)
wants backend && targets+=(backend_bench)
cmake --build --preset bench -j 2 --target "${targets[@]}" >/dev/null
if wants breakdown scroll search calls; then
  cmake --preset bench-webdriver >/dev/null
  cmake --build --preset bench-webdriver -j 2 --target lumoset floor_window >/dev/null
fi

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
