#!/bin/sh
# wine-run.sh <default prefix> <program.exe> [arguments...]
#
# Runs a Windows program of the cross-build under Wine: the build's code generators and the
# tests CTest runs. The Wine prefix is the caller's WINEPREFIX when set (the test command makes
# one per run), else the default given, inside the build tree, so the user's ~/.wine is never
# touched. Wine's debug channels are off unless WINEDEBUG says otherwise.
default_prefix=$1
shift
if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX=$default_prefix
  export WINEPREFIX
fi
export WINEDEBUG="${WINEDEBUG:--all}"
exec wine "$@"
