#!/usr/bin/env bash
# Builds the Windows installer and portable zip (scripts/package-windows.sh) and checks them
# under Wine, in a Wine prefix of their own, as a user's machine would meet them:
#   - the installer run silently (/S) puts every file of the portable copy but its read-me,
#     byte for byte, and its uninstaller into %LOCALAPPDATA%\Programs\Lumoset, a Start-menu
#     shortcut that starts lumoset.exe --data-home, and the Uninstall key with its values;
#   - the installed lumoset-cli.exe answers --version with the project's version and
#     --data-home status --json with JSON and status 0; lumoset.exe answers --version;
#   - the registered quiet uninstall command, waited for (the uninstaller copies itself to
#     %TEMP% and returns at once: the wait is for the prefix's last process), removes the
#     files, the shortcut, the Uninstall key and the link handler's keys that name the
#     installed program, and leaves the user's data in %LOCALAPPDATA%\Lumoset, a file the user
#     put into the program's folder, and other programs' registry values;
#   - unpacked into a folder with a blank in its name, the zip's lumoset-cli.exe answers
#     --version.
# LUMOSET_WINDOWS_SETUP and LUMOSET_WINDOWS_ZIP, both set, test those files instead of building.
# Every Wine call has a deadline; the prefix's server is ended and the prefix removed at exit.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
source scripts/node-env.sh

# The whole test is bounded: the build and the runs.
if [[ -z "${LUMOSET_PACKAGE_WINDOWS_TEST_BOUNDED:-}" ]]; then
  export LUMOSET_PACKAGE_WINDOWS_TEST_BOUNDED=1
  exec timeout --kill-after=30 3600 bash "$0" "$@"
fi

failures=0
fail() { echo "package-windows test: FAILED: $*" >&2; exit 1; }
# check <what> <command...>: a failed check is reported and the test goes on to the end.
check() {
  local what=$1
  shift
  if ! "$@"; then
    echo "package-windows test: FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}
note() { echo "package-windows test: $*"; }

tmp=$(mktemp -d /tmp/lumoset-package-windows-test.XXXXXX)
prefix=""  # the Wine prefix, once made: its server alone is ended
cleanup() {
  local status=$?
  if [[ -n "$prefix" ]]; then
    timeout 60 wineserver -k 2>/dev/null || true
    timeout 60 wineserver -w 2>/dev/null || true
  fi
  rm -rf "$tmp"
  exit "$status"
}
trap cleanup EXIT

version=$(sed -n 's/^project(lumoset VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [[ -n "${LUMOSET_WINDOWS_SETUP:-}" && -n "${LUMOSET_WINDOWS_ZIP:-}" ]]; then
  setup=$LUMOSET_WINDOWS_SETUP zip_file=$LUMOSET_WINDOWS_ZIP
else
  if ! bash scripts/package-windows.sh >"$tmp/build.log"; then
    tail -n 60 "$tmp/build.log" >&2
    fail "scripts/package-windows.sh failed (above: the end of its output)"
  fi
  setup=$(tail -n 2 "$tmp/build.log" | sed -n 1p) zip_file=$(tail -n 1 "$tmp/build.log")
fi
[[ "$(basename "$setup")" == "lumoset-$version-setup.exe" && -f "$setup" ]] || fail "no installer lumoset-$version-setup.exe: '$setup'"
[[ "$(basename "$zip_file")" == "lumoset-$version-windows-x64.zip" && -f "$zip_file" ]] ||
  fail "no portable zip lumoset-$version-windows-x64.zip: '$zip_file'"
note "testing $setup and $zip_file"

# The prefix of this test only (set after the build, whose own Wine runs keep to the build's).
prefix=$tmp/prefix
export WINEPREFIX=$prefix WINEDEBUG=-all

# w <seconds> <program> [arguments...]: a Windows program under Wine, with a deadline, on no
# input of ours.
w() {
  local seconds=$1
  shift
  timeout --kill-after=10 "$seconds" wine "$@" </dev/null
}
# unix_path <Windows path>: where the prefix keeps it.
unix_path() { w 60 winepath -u "$1" 2>/dev/null | tr -d '\r'; }
windows_variable() { w 60 cmd /c "echo %$1%" 2>/dev/null | tr -d '\r\n'; }

timeout 300 wineboot -i >/dev/null 2>&1 || fail "wineboot could not make the prefix"
# Windows are made without a display: Wine's null graphics driver.
w 60 reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1 || fail "could not set Wine's graphics driver"

local_app_data=$(windows_variable LOCALAPPDATA)
app_data=$(windows_variable APPDATA)
[[ "$local_app_data" == [A-Z]:\\* && "$app_data" == [A-Z]:\\* ]] || fail "%LOCALAPPDATA% '$local_app_data', %APPDATA% '$app_data'"
install_dir="$local_app_data\\Programs\\Lumoset"
install_unix=$(unix_path "$install_dir")
data_unix=$(unix_path "$local_app_data\\Lumoset")
shortcut_unix=$(unix_path "$app_data\\Microsoft\\Windows\\Start Menu\\Programs\\Lumoset.lnk")
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Lumoset'

# The portable copy, unpacked on the build machine: what the installer must install as well.
mkdir -p "$tmp/zip"
unzip -q "$zip_file" -d "$tmp/zip" || fail "the zip does not unpack"
folder=$tmp/zip/lumoset-$version-windows-x64
[[ -d "$folder" ]] || fail "the zip holds no folder lumoset-$version-windows-x64: $(ls "$tmp/zip")"
[[ "$(ls "$tmp/zip")" == "lumoset-$version-windows-x64" ]] || fail "the zip holds more than its folder: $(ls "$tmp/zip")"
(cd "$folder" && find . -type f -printf '%P\n' | LC_ALL=C sort) >"$tmp/zip-files.txt"
for file in lumoset.exe lumoset-cli.exe LICENSE.txt README.txt licenses/webview2-sdk.txt licenses/lumoset-copyright.txt; do
  check "the zip holds $file" grep -qx "$file" "$tmp/zip-files.txt"
done

# ---- install ----
status=0
w 300 "$setup" /S >"$tmp/setup.out" 2>&1 || status=$?
[[ $status == 0 ]] || fail "the silent installation ended with status $status: $(cat "$tmp/setup.out")"
note "installed into $install_dir"
check "the installer leaves the user's data home alone" test ! -e "$data_unix"

(cd "$install_unix" && find . -type f -printf '%P\n' | LC_ALL=C sort) >"$tmp/installed-files.txt"
grep -vx README.txt "$tmp/zip-files.txt" | cat - <(echo uninstall.exe) | LC_ALL=C sort >"$tmp/expected-files.txt"
check "the installed files are the zip's but its read-me, and the uninstaller:
$(diff "$tmp/expected-files.txt" "$tmp/installed-files.txt")" cmp -s "$tmp/expected-files.txt" "$tmp/installed-files.txt"
while IFS= read -r file; do
  [[ "$file" == uninstall.exe || ! -f "$install_unix/$file" ]] ||
    check "the installed $file is the zip's" cmp -s "$folder/$file" "$install_unix/$file"
done <"$tmp/installed-files.txt"

# The shortcut starts the installed lumoset.exe with --data-home, with the program's icon: a
# shell link holds these as UTF-16 (or, for the target, 8-bit) text.
check "the Start-menu shortcut $shortcut_unix exists" test -f "$shortcut_unix"
if [[ -f "$shortcut_unix" ]]; then
  check "the shortcut names $install_dir\\lumoset.exe and --data-home" node -e '
    const [file, target] = process.argv.slice(1);
    const link = require("fs").readFileSync(file);
    const has = (text, encoding) => link.includes(Buffer.from(text, encoding));
    process.exit((has(target, "utf16le") || has(target, "latin1")) && has("--data-home", "utf16le") ? 0 : 1);
  ' "$shortcut_unix" "$install_dir\\lumoset.exe"
fi

# reg_value <key> <name>: the value's type and data as `reg query` prints them ("REG_SZ data");
# the name "(Default)" is the key's default value.
reg_value() {
  local which=(/v "$2")
  [[ "$2" != "(Default)" ]] || which=(/ve)
  w 60 reg query "$1" "${which[@]}" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$2 \{4\}\(REG_[A-Z_]*\) \{4\}\(.*\)$/\1 \2/p"
}
# key_missing <key>: reg answers that the key does not exist (status 1, not a time-out).
key_missing() {
  local status=0
  w 60 reg query "$1" >/dev/null 2>&1 || status=$?
  [[ $status == 1 ]]
}
declare -A expected=(
  [DisplayName]="REG_SZ Lumoset"
  [DisplayVersion]="REG_SZ $version"
  [Publisher]="REG_SZ Lumoset"
  [DisplayIcon]="REG_SZ \"$install_dir\\lumoset.exe\",0"
  [InstallLocation]="REG_SZ $install_dir"
  [UninstallString]="REG_SZ \"$install_dir\\uninstall.exe\""
  [QuietUninstallString]="REG_SZ \"$install_dir\\uninstall.exe\" /S"
  [NoModify]="REG_DWORD 0x1"
  [NoRepair]="REG_DWORD 0x1"
)
for name in "${!expected[@]}"; do
  actual=$(reg_value "$uninstall_key" "$name")
  check "$uninstall_key $name should be '${expected[$name]}' but is '$actual'" test "$actual" == "${expected[$name]}"
done
size=$(reg_value "$uninstall_key" EstimatedSize)
installed_kb=$(du -sk "$install_unix" | cut -f1)
# EstimatedSize in KiB, near what the folder holds (the file system's blocks round up).
near() {  # near <reg value> <KiB>: a DWORD within a fifth of the size
  local value=${1#REG_DWORD }
  [[ "$1" == "REG_DWORD 0x"* ]] && ((value * 5 >= $2 * 4 && value * 5 <= $2 * 6))
}
check "EstimatedSize '$size' is the folder's size in KiB (about $installed_kb)" near "$size" "$installed_kb"

# ---- the installed programs ----
status=0
out=$(w 60 "$install_dir\\lumoset-cli.exe" --version 2>"$tmp/err") || status=$?
check "lumoset-cli.exe --version: status $status, output '$out' $(cat "$tmp/err")" \
  test "$status" == 0 -a -n "$(grep -F "$version" <<<"$out")"
status=0
out=$(w 60 "$install_dir\\lumoset.exe" --version 2>"$tmp/err") || status=$?
check "lumoset.exe --version: status $status, output '$out' $(cat "$tmp/err")" \
  test "$status" == 0 -a -n "$(grep -F "$version" <<<"$out")"
# The data home with one workspace, as the window leaves it: the command's workspace is the last
# one chosen there.
mkdir -p "$data_unix/data/work"
printf '{"Path":"","lastWorkspace":"work"}' >"$data_unix/conf.json"
printf '{"browserPath":"","browserType":"chrome","workspace":"work"}' >"$data_unix/data/work/workspace.json"
status=0
w 60 "$install_dir\\lumoset-cli.exe" --data-home status --json >"$tmp/status.json" 2>"$tmp/err" || status=$?
check "lumoset-cli.exe --data-home status --json ends with status 0, not $status: $(cat "$tmp/err")" test "$status" == 0
check "lumoset-cli.exe --data-home status --json answers JSON: $(head -c 400 "$tmp/status.json")" \
  node -e 'JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"))' "$tmp/status.json"

# ---- what the uninstaller must leave ----
echo "the user's own" >"$data_unix/keep.txt"
echo "the user's note" >"$install_unix/notes.txt"
# Lumoset registered as a browser, as the program writes it for the installed copy, beside
# another program's registered application and its own class for https.
command="\"$install_dir\\lumoset.exe\" --data-home"
reg_add() { w 60 reg add "$@" /f >/dev/null 2>&1 || fail "reg add $*"; }
reg_add 'HKCU\Software\Clients\StartMenuInternet\Lumoset\shell\open\command' /ve /d "$command"
reg_add 'HKCU\Software\Clients\StartMenuInternet\Lumoset\Capabilities' /v ApplicationName /d Lumoset
reg_add 'HKCU\Software\Classes\LumosetURL\shell\open\command' /ve /d "$command open -- \"%1\""
reg_add 'HKCU\Software\RegisteredApplications' /v Lumoset /d 'Software\Clients\StartMenuInternet\Lumoset\Capabilities'
reg_add 'HKCU\Software\RegisteredApplications' /v Other /d 'Software\Clients\StartMenuInternet\Other\Capabilities'
reg_add 'HKCU\Software\Classes\http\shell\open\command' /ve /d "$command open -- \"%1\""
reg_add 'HKCU\Software\Classes\https\shell\open\command' /ve /d '"C:\other\browser.exe" "%1"'

# ---- uninstall, as the system's settings run it quietly ----
quiet=$(reg_value "$uninstall_key" QuietUninstallString)
quiet=${quiet#REG_SZ }
[[ "$quiet" == \"*\"\ /S ]] || fail "no quiet uninstall command: '$quiet'"
uninstaller=${quiet#\"}
uninstaller=${uninstaller%\" /S}
status=0
w 120 "$uninstaller" /S >"$tmp/uninstall.out" 2>&1 || status=$?
[[ $status == 0 ]] || fail "the uninstaller ended with status $status: $(cat "$tmp/uninstall.out")"
# It has started its copy in %TEMP% and returned: wait for the prefix's last process.
timeout 180 wineserver -w || fail "the uninstaller's copy was still running after 180 s"

left="(not even the folder)"
[[ ! -d "$install_unix" ]] || left=$(cd "$install_unix" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort | tr '\n' ' ')
check "only the user's note is left in $install_dir, not: $left" test "$left" == "notes.txt "
check "the note is unchanged" grep -qx "the user's note" "$install_unix/notes.txt"
check "the shortcut is removed" test ! -e "$shortcut_unix"
check "the Uninstall key is removed" key_missing "$uninstall_key"
check "the user's data in %LOCALAPPDATA%\\Lumoset is left" grep -qx "the user's own" "$data_unix/keep.txt"
check "the data home's workspace is left" test -f "$data_unix/conf.json" -a -f "$data_unix/data/work/workspace.json"
for key in 'HKCU\Software\Clients\StartMenuInternet\Lumoset' 'HKCU\Software\Classes\LumosetURL' \
  'HKCU\Software\Classes\http\shell\open\command'; do
  check "$key is removed" key_missing "$key"
done
check "Lumoset is no more a registered application" test -z "$(reg_value 'HKCU\Software\RegisteredApplications' Lumoset)"
check "the other registered application stays" \
  test "$(reg_value 'HKCU\Software\RegisteredApplications' Other)" == 'REG_SZ Software\Clients\StartMenuInternet\Other\Capabilities'
check "another program's https command stays" \
  test "$(reg_value 'HKCU\Software\Classes\https\shell\open\command' '(Default)')" == 'REG_SZ "C:\other\browser.exe" "%1"'

# ---- the portable copy, unpacked wherever ----
portable_unix=$(unix_path 'C:\Portable Apps')
mkdir -p "$portable_unix"
unzip -q "$zip_file" -d "$portable_unix"
status=0
out=$(w 60 "C:\\Portable Apps\\lumoset-$version-windows-x64\\lumoset-cli.exe" --version 2>"$tmp/err") || status=$?
check "the zip's lumoset-cli.exe --version: status $status, output '$out' $(cat "$tmp/err")" \
  test "$status" == 0 -a -n "$(grep -F "$version" <<<"$out")"

((failures == 0)) || fail "$failures checks failed"
note "passed"
