#!/usr/bin/env bash
# Builds the Debian package build/package/lumoset_<version>_<architecture>.deb: a release
# build of the program with Debian's hardening flags, stripped, with its desktop entry,
# icons, AppStream metainfo, manual page, copyright file and changelog; its dependencies are
# computed from the program by dpkg-shlibdeps. Needs what scripts/setup.sh installs.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
source scripts/node-env.sh

# The release date in the metainfo, manual page and changelog: the last commit's time, so
# that the same sources give the same package.
if [[ -z "${SOURCE_DATE_EPOCH:-}" ]] && git rev-parse --git-dir >/dev/null 2>&1; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
  export SOURCE_DATE_EPOCH
fi

# Debian's compiler and linker flags (all hardening, reproducible paths). CMake reads CFLAGS,
# CXXFLAGS and LDFLAGS when it configures a fresh build; the preprocessor's flags
# (_FORTIFY_SOURCE) go with the compiler's.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CFLAGS="$CPPFLAGS $CFLAGS" CXXFLAGS="$CPPFLAGS $CXXFLAGS"

cmake --preset package --fresh >/dev/null
cmake --build --preset package -j "$(nproc)"
cpack --preset package >/dev/null
version=$(sed -n 's/^project(lumoset VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb="build/package/lumoset_${version}_$(dpkg --print-architecture).deb"
test -f "$deb"
echo "$here/$deb"
