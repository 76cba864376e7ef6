#!/usr/bin/env bash
# Builds the libraries of the Windows build that Debian packages for Linux only, zstd and
# libarchive, as static libraries for x86_64-w64-mingw32 (MinGW-w64, POSIX threads), from
# Debian's own source packages of this release with Debian's patches applied, and prints the
# folder they are installed in: the value of the Windows build's LUMOSET_WINDOWS_LIBRARIES.
#
# The sources are the versions the Linux build links (the source versions of the installed
# libzstd1 and libarchive13), fetched with apt-get source through a private apt
# configuration that lists the deb-src counterparts of this machine's own apt sources; apt
# checks every file against the signed index. Where the mirror no longer has that version, the
# newest one of the index that it does have is taken, and said on standard error.
#
# The result lives outside the clone, in ${XDG_CACHE_HOME:-~/.cache}/lumoset/windows-libraries,
# one folder per set of versions and recipe, with the libraries' licences (share/licenses/) and
# the versions built (VERSIONS). A run that finds it made fetches and builds nothing. Progress
# goes to standard error, the folder to standard output.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/lumoset/windows-libraries
toolchain=$here/cmake/mingw-w64-x86_64.cmake
# Source package, and the library of the Linux build that tells its version.
sources=(libzstd libarchive)
declare -A linux_package=([libzstd]=libzstd1 [libarchive]=libarchive13)

say() { echo "windows-libraries: $*" >&2; }

mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9

# The recipe: one more whenever what is built, or how, changes below. A change of the recipe or
# of the versions wanted makes a new folder.
recipe=r1
key=$recipe
architecture=$(dpkg --print-architecture)
declare -A wanted
for source in "${sources[@]}"; do
  version=$(dpkg-query -W -f='${source:Version}' "${linux_package[$source]}:$architecture" 2>/dev/null) || {
    say "${linux_package[$source]} is not installed (libarchive-dev in scripts/packages.txt; bash scripts/setup.sh)"
    exit 1
  }
  wanted[$source]=$version
  key+="_${source}-${version//:/%}"
done
choice=$cache/choice-$key
if [[ -f $choice && -f "$cache/$(cat "$choice")/VERSIONS" ]]; then
  echo "$cache/$(cat "$choice")"
  exit 0
fi

work=$cache/work
rm -rf "$work" "$cache"/*.partial
mkdir -p "$work"
log=$work/build.log
trap 'status=$?; if ((status)); then say "failed; the last lines of $log:"; tail -n 30 "$log" >&2 || true; fi' EXIT

# A private apt configuration: this machine's sources as deb-src, its own lists and caches, so
# that nothing of the system's apt state changes.
apt_dir=$cache/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
: >"$apt_dir/sources.list"
: >"$apt_dir/sources.list.d/deb-src.sources"
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [[ -f $list ]] && sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list" >>"$apt_dir/sources.list"
done
for list in /etc/apt/sources.list.d/*.sources; do
  [[ -f $list ]] || continue
  # Each stanza of binary packages (not disabled), with its type changed to source packages.
  awk 'BEGIN { RS = ""; ORS = "\n\n" }
       /(^|\n)Types:[^\n]*[[:space:]]deb([[:space:]]|$)/ && !/(^|\n)Enabled:[[:space:]]*no/ {
         sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' \
    "$list" >>"$apt_dir/sources.list.d/deb-src.sources"
done
if [[ ! -s $apt_dir/sources.list && ! -s $apt_dir/sources.list.d/deb-src.sources ]]; then
  say "no apt sources on this machine to take the source packages from"
  exit 1
fi
apt_options=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list" -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "APT::Sandbox::User=$(id -un)")
say "reading the source package lists"
apt-get "${apt_options[@]}" -qq update >>"$log" 2>&1

# Fetches and unpacks each source package: the wanted version, else the newest one the mirror has.
declare -A built
for source in "${sources[@]}"; do
  mapfile -t versions < <(
    echo "${wanted[$source]}"
    apt-cache "${apt_options[@]}" showsrc "$source" | sed -n 's/^Version: //p' | sort -rV |
      grep -vxF "${wanted[$source]}"
  )
  mkdir -p "$work/download-$source"
  for version in "${versions[@]}"; do
    [[ -n ${built[$source]:-} ]] && break
    say "fetching $source $version"
    if (cd "$work/download-$source" && apt-get "${apt_options[@]}" -qq source --download-only "$source=$version") \
      >>"$log" 2>&1; then
      built[$source]=$version
    else
      rm -f "$work/download-$source"/*
    fi
  done
  if [[ -z ${built[$source]:-} ]]; then
    say "no version of $source could be fetched"
    exit 1
  fi
  if [[ ${built[$source]} != "${wanted[$source]}" ]]; then
    say "$source ${wanted[$source]} (the Linux build's) cannot be fetched; building ${built[$source]}"
  fi
  dpkg-source -x "$work/download-$source"/*.dsc "$work/src-$source" >>"$log" 2>&1
done

prefix_name="x86_64-w64-mingw32_libzstd-${built[libzstd]//:/%}_libarchive-${built[libarchive]//:/%}_$recipe"
stage=$cache/$prefix_name.partial
mkdir -p "$stage/include" "$stage/lib"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cross=("${generator[@]}" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release)

say "building zstd"
cmake -S "$work/src-libzstd/build/cmake" -B "$work/build-zstd" "${cross[@]}" -DCMAKE_INSTALL_PREFIX="$stage" \
  -DZSTD_BUILD_STATIC=ON -DZSTD_BUILD_SHARED=OFF -DZSTD_BUILD_PROGRAMS=OFF -DZSTD_BUILD_TESTS=OFF \
  -DZSTD_BUILD_CONTRIB=OFF -DZSTD_MULTITHREAD_SUPPORT=ON >>"$log" 2>&1
cmake --build "$work/build-zstd" -j "$(nproc)" >>"$log" 2>&1
cmake --install "$work/build-zstd" >>"$log" 2>&1
# Only the header and the library are used: no pkg-config or CMake files naming the stage.
rm -rf "$stage/lib/pkgconfig" "$stage/lib/cmake"

say "building libarchive"
# Tar with zstd and nothing that needs another library; names are converted with Windows' own
# calls (no iconv); no programs, no tests.
off=()
for feature in OPENSSL MBEDTLS NETTLE LIBB2 LZ4 LZO LZMA ZLIB BZip2 LIBXML2 EXPAT PCREPOSIX LIBGCC CNG TAR CPIO CAT \
  XATTR ACL ICONV TEST WERROR INSTALL; do
  off+=("-DENABLE_$feature=OFF")
done
cmake -S "$work/src-libarchive" -B "$work/build-archive" "${cross[@]}" "${off[@]}" -DENABLE_ZSTD=ON \
  -DPOSIX_REGEX_LIB=NONE -DZSTD_INCLUDE_DIR="$stage/include" -DZSTD_LIBRARY="$stage/lib/libzstd.a" >>"$log" 2>&1
grep -q '^HAVE_LIBZSTD_COMPRESSOR:INTERNAL=1' "$work/build-archive/CMakeCache.txt" || {
  say "libarchive's build did not find zstd's compressor"
  exit 1
}
cmake --build "$work/build-archive" --target archive_static -j "$(nproc)" >>"$log" 2>&1
cp "$work/src-libarchive/libarchive/archive.h" "$work/src-libarchive/libarchive/archive_entry.h" "$stage/include/"
cp "$work/build-archive/libarchive/libarchive_static.a" "$stage/lib/"

# The licences go with the libraries: upstream's files and Debian's copyright file.
mkdir -p "$stage/share/licenses/libzstd" "$stage/share/licenses/libarchive"
cp "$work/src-libzstd/LICENSE" "$work/src-libzstd/COPYING" "$work/src-libzstd/debian/copyright" \
  "$stage/share/licenses/libzstd/"
cp "$work/src-libarchive/COPYING" "$work/src-libarchive/debian/copyright" "$stage/share/licenses/libarchive/"
{
  echo "Debian source packages, built for x86_64-w64-mingw32 by scripts/windows-libraries.sh (recipe $recipe):"
  for source in "${sources[@]}"; do echo "$source ${built[$source]}"; done
} >"$stage/VERSIONS"

rm -rf "${cache:?}/$prefix_name"
mv "$stage" "$cache/$prefix_name"
echo "$prefix_name" >"$choice"
rm -rf "$work"
say "built in $cache/$prefix_name"
echo "$cache/$prefix_name"
