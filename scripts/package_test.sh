#!/usr/bin/env bash
# Builds the Debian package and checks it as a user's machine would meet it:
#   - lintian reports no error (its warnings are printed);
#   - the package holds what it should, its dependencies come from dpkg-shlibdeps and name
#     WebKitGTK and GTK, and the libraries the program loads at their first use (libcurl,
#     expat, libarchive, libsecret), the program is stripped;
#   - installed (dpkg -i as root; otherwise unpacked with dpkg-deb -x into a temporary root),
#     the desktop entry and the AppStream metainfo validate, and the installed program
#     answers --version, --help and a wrong option without a window;
#   - on a virtual display (Xvfb) with a window manager (openbox), the program started in a
#     temporary working directory maps its window titled Lumoset, 800 × 500 with its frame,
#     makes conf.json and data/ there and draws the home view; started again from its desktop
#     entry (gtk-launch), it works in $XDG_DATA_HOME/lumoset;
#   - removed (dpkg -r), nothing it installed is left.
# LUMOSET_PACKAGE_TEST_UNPACK=1 takes the unpacked way even as root. Every wait has a deadline and every process started here is ended by its id. A screenshot
# of the program opened from its desktop entry is kept at $LUMOSET_PACKAGE_SHOT (default
# build/package/desktop-entry.png).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

# The whole test is bounded: the build, lintian and the runs.
if [[ -z "${LUMOSET_PACKAGE_TEST_BOUNDED:-}" ]]; then
  export LUMOSET_PACKAGE_TEST_BOUNDED=1
  exec timeout --kill-after=30 2400 bash "$0" "$@"
fi

fail() { echo "package test: FAILED: $*" >&2; exit 1; }
note() { echo "package test: $*"; }

tmp=$(mktemp -d /tmp/lumoset-package-test.XXXXXX)
pids=()          # processes started here, ended at exit
installed_here=0
cleanup() {
  local status=$?
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  done
  if ((installed_here)) && dpkg-query -W -f='${Status}' lumoset 2>/dev/null | grep -q 'installed'; then
    dpkg -r lumoset >/dev/null 2>&1 || true
  fi
  rm -rf "$tmp"
  exit "$status"
}
trap cleanup EXIT

# wait_for <seconds> <what> <command...>: runs the command until it succeeds.
wait_for() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || fail "timed out after ${seconds}s waiting for $what"
    sleep 0.2
  done
}

# ---- build and lintian ----
deb=$(bash scripts/package.sh | tail -n 1)
[[ -f "$deb" ]] || fail "no package built"
note "built $deb"
version=$(dpkg-deb -f "$deb" Version)
[[ "$(basename "$deb")" == "lumoset_${version}_$(dpkg --print-architecture).deb" ]] || fail "file name $(basename "$deb")"
[[ "$version" == "$(sed -n 's/^project(lumoset VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" ]] ||
  fail "version $version is not the project's"

# Exit status 0: no error; 1: errors; anything else: lintian itself failed.
status=0
timeout 900 lintian --no-cfg --fail-on error --display-level '>=warning' "$deb" >"$tmp/lintian.txt" 2>&1 || status=$?
sed 's/^/  lintian: /' "$tmp/lintian.txt"
((status != 1)) || fail "lintian reports errors"
((status == 0)) || fail "lintian ended with status $status"
! grep -q '^E: ' "$tmp/lintian.txt" || fail "lintian reports errors"

# ---- what the package holds ----
dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|; s|/$||' | sort >"$tmp/contents.txt"
expect=(/usr/bin/lumoset /usr/libexec/lumoset/lumoset-window /usr/share/applications/lumoset.desktop /usr/share/applications/lumoset-open.desktop
  /usr/share/icons/hicolor/scalable/apps/lumoset.svg
  /usr/share/man/man1/lumoset.1.gz /usr/share/doc/lumoset/copyright)
for png in resources/icon/png/lumoset-*.png; do
  size=${png##*-}; size=${size%.png}
  expect+=("/usr/share/icons/hicolor/${size}x${size}/apps/lumoset.png")
done
for path in "${expect[@]}"; do grep -qxF "$path" "$tmp/contents.txt" || fail "the package lacks $path"; done
grep -qx '/usr/share/metainfo/.*\.metainfo\.xml' "$tmp/contents.txt" || fail "no AppStream metainfo"
grep -qx '/usr/share/doc/lumoset/changelog\(\.Debian\)\?\.gz' "$tmp/contents.txt" || fail "no changelog"
depends=$(dpkg-deb -f "$deb" Depends)
note "Depends: $depends"
tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//' | sort -u >"$tmp/depends.txt"
for dep in libwebkit2gtk-4.1-0 libgtk-3-0 libc6 libcurl4 libexpat1 libarchive13 libsecret-1-0 libglib2.0-0; do
  grep -qxF "$dep" "$tmp/depends.txt" || fail "Depends names no $dep"
done

# ---- installed ----
as_root=0
((EUID == 0)) && [[ "${LUMOSET_PACKAGE_TEST_UNPACK:-}" != 1 ]] && as_root=1
if ((as_root)); then
  dpkg -i "$deb" >"$tmp/dpkg-i.txt" 2>&1 || { cat "$tmp/dpkg-i.txt"; fail "dpkg -i"; }
  installed_here=1
  root=""
  dpkg -L lumoset | sort >"$tmp/owned.txt"
  note "installed with dpkg -i"
else
  root="$tmp/root"
  dpkg-deb -x "$deb" "$root"
  note "unpacked into $root (dpkg -i needs root)"
fi
program="$root/usr/bin/lumoset"
export PATH="$root/usr/bin:$PATH"
[[ "$(command -v lumoset)" == "$program" ]] || fail "lumoset on PATH is $(command -v lumoset), not the installed one"
window_program="$root/usr/libexec/lumoset/lumoset-window"
for binary in "$program" "$window_program"; do
  file -L "$binary" | grep -q ', stripped' || fail "$binary is not stripped: $(file -L "$binary")"
done
# The command line needs none of the window's libraries.
ldd "$program" | grep -q 'libwebkit2gtk\|libgtk-3' && fail "lumoset loads the window's libraries"

desktop-file-validate "$root/usr/share/applications/lumoset.desktop" || fail "desktop-file-validate"
grep -q '^Categories=.*WebBrowser' "$root/usr/share/applications/lumoset.desktop" && fail "the entry claims to be a web browser"
# The link handler: valid, for web links, and nobody's default by being installed.
open_entry="$root/usr/share/applications/lumoset-open.desktop"
desktop-file-validate "$open_entry" || fail "desktop-file-validate lumoset-open.desktop"
grep -qx 'Exec=lumoset --data-home open %u' "$open_entry" || fail "lumoset-open.desktop does not run lumoset open"
grep -qx 'MimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;' "$open_entry" ||
  fail "lumoset-open.desktop does not take web links"
appstreamcli validate --no-net "$root$(grep -x '/usr/share/metainfo/.*\.metainfo\.xml' "$tmp/contents.txt")" ||
  fail "appstreamcli validate"

[[ "$(lumoset --version)" == "lumoset $version" ]] || fail "--version answers $(lumoset --version)"
lumoset --help | head -n 1 | grep -q '^Usage: lumoset ' || fail "--help"
status=0; lumoset --no-such-option 2>"$tmp/usage.txt" || status=$?
[[ $status == 2 ]] && grep -q "unrecognized option '--no-such-option'" "$tmp/usage.txt" || fail "a wrong option ends with $status"

# ---- on a virtual display with a window manager ----
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" XDG_CACHE_HOME="$tmp/home/.cache"
export XDG_DATA_HOME="$tmp/home/.local/share" GSETTINGS_BACKEND=memory MESA_SHADER_CACHE_DISABLE=true
mkdir -p "$HOME"
[[ -z "$root" ]] || export XDG_DATA_DIRS="$root/usr/share:${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
unset DBUS_SESSION_BUS_ADDRESS DESKTOP_STARTUP_ID

exec 5>"$tmp/display"
Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
pids+=($!)
exec 5>&-
wait_for 20 "Xvfb" test -s "$tmp/display"
export DISPLAY=":$(head -n 1 "$tmp/display")"
openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
pids+=($!)
wait_for 20 "openbox" sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'

# window_of <pid>: the visible window of the process titled Lumoset.
window_of() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    [[ "$(xdotool getwindowname "$id" 2>/dev/null)" == Lumoset ]] && { echo "$id"; return 0; }
  done
  return 1
}
# drawn <window>: the window shows more than its background colour (the home view).
drawn() {
  import -window "$1" "$tmp/window.png" 2>/dev/null &&
    (($(convert "$tmp/window.png" -format '%k' info:) > 50))
}
outer_size() {  # prints "width height x y" of the window with its frame
  local id=$1 info frame
  info=$(xwininfo -id "$id")
  frame=$(xprop -id "$id" _NET_FRAME_EXTENTS | sed -n 's/.*= *//p' | tr -d ' ')
  IFS=, read -r l r t b <<<"$frame"
  local w h x y
  w=$(sed -n 's/^ *Width: //p' <<<"$info"); h=$(sed -n 's/^ *Height: //p' <<<"$info")
  x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info"); y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
  echo "$((w + l + r)) $((h + t + b)) $((x - l)) $((y - t))"
}
outer_is() {  # outer_is <window> <width> <height>
  [[ "$(outer_size "$1" | cut -d' ' -f1-2)" == "$2 $3" ]]
}
gone() { ! kill -0 "$1" 2>/dev/null; }
# stop <pid>: ends a program started here and checks that it and its web processes are gone.
stop() {
  local pid=$1 children child
  children=$(pgrep -P "$pid" || true)
  kill -TERM "$pid"
  wait_for 20 "lumoset $pid to end" gone "$pid"
  for child in $children; do wait_for 20 "process $child of lumoset to end" gone "$child"; done
}

# From a terminal, in a temporary working directory.
work="$tmp/work dir"
mkdir -p "$work"
(cd "$work" && exec lumoset) >"$tmp/run1.out" 2>"$tmp/run1.err" &
first=$!
pids+=("$first")
wait_for 60 "the installed program's window" window_of "$first"
window=$(window_of "$first")
wait_for 30 "conf.json and data/ in the working directory" test -f "$work/conf.json" -a -d "$work/data"
wait_for 60 "the home view to be drawn" drawn "$window"
wait_for 10 "an outer size of 800 × 500" outer_is "$window" 800 500
note "window $window mapped, outer size and position: $(outer_size "$window")"
# A second start in the same directory brings this window forward and ends.
status=0; (cd "$work" && timeout 20 lumoset) || status=$?
[[ $status == 0 ]] || fail "a second start in the same directory ended with $status"
[[ "$(xdotool search --onlyvisible --name '^Lumoset$' | wc -l)" == 1 ]] || fail "a second window opened"
stop "$first"

# From the desktop entry: the data home is the working directory.
gtk-launch lumoset >"$tmp/launch.out" 2>&1 || fail "gtk-launch: $(cat "$tmp/launch.out")"
wait_for 60 "the window opened from the desktop entry" sh -c 'xdotool search --onlyvisible --name "^Lumoset$"'
window=$(xdotool search --onlyvisible --name '^Lumoset$' | head -n 1)
launched=$(xdotool getwindowpid "$window")
pids+=("$launched")
# The program became the window program for the window.
[[ "$(readlink "/proc/$launched/exe")" == "$window_program" ]] || fail "the entry started $(readlink "/proc/$launched/exe")"
[[ "$(readlink "/proc/$launched/cwd")" == "$XDG_DATA_HOME/lumoset" ]] || fail "working directory $(readlink "/proc/$launched/cwd")"
wait_for 30 "conf.json and data/ in the data home" test -f "$XDG_DATA_HOME/lumoset/conf.json" -a -d "$XDG_DATA_HOME/lumoset/data"
[[ "$(stat -c %a "$XDG_DATA_HOME/lumoset")" == 700 ]] || fail "the data home's mode is $(stat -c %a "$XDG_DATA_HOME/lumoset")"
wait_for 60 "the home view to be drawn" drawn "$window"
shot=${LUMOSET_PACKAGE_SHOT:-$here/build/package/desktop-entry.png}
import -window root "$shot"
note "screenshot of the program opened from its desktop entry: $shot"
stop "$launched"

# ---- removed ----
if ((as_root)); then
  dpkg -r lumoset >"$tmp/dpkg-r.txt" 2>&1 || { cat "$tmp/dpkg-r.txt"; fail "dpkg -r"; }
  installed_here=0
  [[ "$(dpkg-query -W -f='${db:Status-Status}' lumoset 2>/dev/null || echo not-installed)" == not-installed ]] ||
    fail "lumoset is still known to dpkg: $(dpkg-query -W -f='${Status}' lumoset)"
  while IFS= read -r path; do
    [[ -n "$path" && "$path" != /. ]] || continue
    if [[ -L "$path" || -f "$path" ]]; then fail "$path is left"; fi
    # A directory may stay only when another package still has it.
    if [[ -d "$path" ]] && ! dpkg -S "$path" >/dev/null 2>&1; then fail "the directory $path is left"; fi
  done <"$tmp/owned.txt"
  note "removed with dpkg -r; nothing of it is left"
fi
note "passed"
