#!/usr/bin/env bash
# The Windows status watch left alone: builds bench/status_idle_win32.cpp for Windows and runs
# it under Wine in a prefix of its own, which is removed afterwards.
#
#   bash bench/windows-idle.sh [instances] [seconds]     (default 1000 60)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
libraries=$(bash scripts/windows-libraries.sh)
cmake --preset windows -B build/windows-bench -DLUMOSET_BENCH=ON -DLUMOSET_TESTS=OFF \
  -DLUMOSET_WINDOWS_PROGRAM=OFF -DLUMOSET_WINDOWS_LIBRARIES="$libraries" >/dev/null
cmake --build build/windows-bench -j "$(nproc)" --target status_idle_win32 >/dev/null
prefix=$(mktemp -d "${TMPDIR:-/tmp}/lumoset-wine-bench-XXXXXX")
export WINEPREFIX=$prefix WINEDEBUG=-all
trap 'wineserver -k 2>/dev/null || true; rm -rf "$prefix"' EXIT
wineboot -i >/dev/null 2>&1 || true
wineserver -w
wine build/windows-bench/bench/status_idle_win32.exe "${1:-1000}" "${2:-60}" </dev/null
