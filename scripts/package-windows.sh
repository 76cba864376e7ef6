#!/usr/bin/env bash
# Builds Lumoset for 64-bit Windows and packages it:
#   build/package/lumoset-<version>-setup.exe         the installer (NSIS, packaging/windows/)
#   build/package/lumoset-<version>-windows-x64.zip   the portable copy: a folder with the
#                                                     programs, the licences and a read-me
# Both hold lumoset.exe (with the real page embedded, built by the native preset through npm)
# and lumoset-cli.exe, stripped, the project's licence and those of what is built into them.
# Needs what scripts/setup.sh installs (MinGW-w64, nsis, zip, npm). Prints the two paths.
#
# LUMOSET_WINDOWS_BUILD  the Windows build folder (default build/package-windows, configured
#                        with the windows preset on first use); an existing build is taken as
#                        it is, with only the page it embeds set to the one built here
# LUMOSET_PAGE_BUILD     the native build whose page is embedded (default build/default, the
#                        default preset's, which lumoset.exe also embeds by itself)
# LUMOSET_PACKAGE_JOBS   parallel build jobs (default: the number of processors)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
source scripts/node-env.sh

fail() { echo "package-windows: $*" >&2; exit 1; }

# The files' times in both packages: the last commit's, so that the same sources give the same
# packages.
if [[ -z "${SOURCE_DATE_EPOCH:-}" ]] && git rev-parse --git-dir >/dev/null 2>&1; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
  export SOURCE_DATE_EPOCH
fi

version=$(sed -n 's/^project(lumoset VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "no version x.y.z in project() of CMakeLists.txt"
jobs=${LUMOSET_PACKAGE_JOBS:-$(nproc)}
page_build=${LUMOSET_PAGE_BUILD:-build/default}
windows_build=${LUMOSET_WINDOWS_BUILD:-build/package-windows}
out=build/package

# ---- the page: built by the native build, as the Linux program embeds it ----
if [[ ! -f "$page_build/CMakeCache.txt" ]]; then
  cmake --preset default -B "$page_build" >/dev/null
fi
cmake --build "$page_build" -j "$jobs" --target src/app/page-build.stamp ||
  fail "the page could not be built in $page_build (a native build of the page with npm: not LUMOSET_EMBED_FIXTURE_PAGE)"
page=$(cd "$page_build/page/dist" && pwd)
[[ -f "$page/index.html" ]] || fail "no page in $page"

# ---- the programs ----
if [[ -f "$windows_build/CMakeCache.txt" ]]; then
  grep -q '^LUMOSET_WINDOWS_PROGRAM:BOOL=ON' "$windows_build/CMakeCache.txt" ||
    fail "$windows_build is not a Windows build of lumoset.exe (cmake --preset windows)"
  cmake -B "$windows_build" -DLUMOSET_WINDOWS_PAGE_DIR="$page" >/dev/null
else
  cmake --preset windows -B "$windows_build" -DLUMOSET_TESTS=OFF -DLUMOSET_WINDOWS_PAGE_DIR="$page" >/dev/null
fi
cmake --build "$windows_build" -j "$jobs" --target lumoset lumoset_cli
programs=$windows_build/src/app
for program in lumoset.exe lumoset-cli.exe; do
  [[ -f "$programs/$program" ]] || fail "$programs/$program was not built"
done

# The page in lumoset.exe is the one just built, not the fixture page: every file of it is
# named in the program.
strings -n 4 "$programs/lumoset.exe" >"$programs/lumoset.exe.strings"
while IFS= read -r file; do
  grep -qF "$file" "$programs/lumoset.exe.strings" || fail "lumoset.exe does not embed the page's $file"
done < <(cd "$page" && find . -type f -printf '%P\n')
rm -f "$programs/lumoset.exe.strings"

libraries=$(sed -n 's/^LUMOSET_WINDOWS_LIBRARIES:PATH=//p' "$windows_build/CMakeCache.txt")
[[ -d "$libraries/share/licenses" ]] || fail "no licences of zstd and libarchive in '$libraries'"

# ---- what both packages hold ----
stage=$out/windows-stage
rm -rf "$stage"
mkdir -p "$stage/licenses"
for program in lumoset.exe lumoset-cli.exe; do
  x86_64-w64-mingw32-strip -o "$stage/$program" "$programs/$program"
done
# Text files in Windows' line ends.
text() { sed 's/\r*$/\r/' "$1" >"$2"; }
text LICENSE "$stage/LICENSE.txt"
# As the Debian package ships them: the copyright file (the page's libraries and typeface, the
# JSON library), and beside it what the Windows programs link statically: the WebView2 SDK's
# header, zstd and libarchive built from Debian's sources, MinGW-w64's run time.
text resources/debian/copyright "$stage/licenses/lumoset-copyright.txt"
text third_party/webview2/LICENSE "$stage/licenses/webview2-sdk.txt"
for library in "$libraries"/share/licenses/*/; do
  name=$(basename "$library")
  mkdir -p "$stage/licenses/$name"
  for file in "$library"*; do text "$file" "$stage/licenses/$name/$(basename "$file").txt"; done
done
text /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licenses/mingw-w64-copyright.txt"

# ---- the installer ----
# Its list of files: installed in order, removed by the uninstaller file by file, then each
# folder when it is empty, deepest first.
(
  cd "$stage"
  find . -type f -printf '%P\n' | LC_ALL=C sort >../windows-files.txt
  if grep -v '^[A-Za-z0-9._/-]*$' ../windows-files.txt; then
    echo "package-windows: a file name the installer's list cannot hold" >&2
    exit 1
  fi
  windows() { printf '%s' "${1//\//\\}"; }
  echo '!macro InstallFiles'
  dir=-
  while IFS= read -r file; do
    parent=$(dirname "$file")
    if [[ "$parent" != "$dir" ]]; then
      dir=$parent
      if [[ "$dir" == . ]]; then echo '  SetOutPath "$INSTDIR"'; else echo "  SetOutPath \"\$INSTDIR\\$(windows "$dir")\""; fi
    fi
    echo "  File \"$here/$stage/$file\""
  done <../windows-files.txt
  echo '!macroend'
  echo '!macro RemoveFiles'
  while IFS= read -r file; do echo "  Delete \"\$INSTDIR\\$(windows "$file")\""; done <../windows-files.txt
  find . -mindepth 1 -type d -printf '%P\n' | LC_ALL=C sort -r | while IFS= read -r dir; do
    echo "  RMDir \"\$INSTDIR\\$(windows "$dir")\""
  done
  echo '!macroend'
) >"$out/windows-files.nsh"
rm -f "$out/windows-files.txt"
mv "$out/windows-files.nsh" "$stage/files.nsh"

find "$stage" -exec touch -h -d "@${SOURCE_DATE_EPOCH:-0}" {} +
setup=$out/lumoset-$version-setup.exe
rm -f "$setup"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$here/$stage" -DOUTFILE="$here/$setup" \
  -DICON="$here/resources/windows/lumoset.ico" -DCOPYRIGHT="$(grep -m 1 '^Copyright' LICENSE)" \
  packaging/windows/lumoset.nsi
[[ -f "$setup" ]] || fail "makensis made no $setup"

# ---- the portable zip: one folder, which runs wherever it is unpacked ----
folder=lumoset-$version-windows-x64
portable=$out/windows-portable
rm -rf "$portable"
mkdir -p "$portable"
cp -a "$stage" "$portable/$folder"
rm "$portable/$folder/files.nsh"
# The read-me in UTF-8 with a byte-order mark, so that every Notepad reads its Chinese.
{
  printf '\xef\xbb\xbf'
  sed "s/@VERSION@/$version/" packaging/windows/README.txt.in | sed 's/\r*$/\r/'
} >"$portable/$folder/README.txt"
find "$portable" -exec touch -h -d "@${SOURCE_DATE_EPOCH:-0}" {} +
zip_file=$out/$folder.zip
rm -f "$zip_file"
(cd "$portable" && find "$folder" | LC_ALL=C sort | TZ=UTC zip -X -q -@ "$here/$zip_file")
rm -rf "$portable"

echo "$here/$setup"
echo "$here/$zip_file"
