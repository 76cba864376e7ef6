#!/usr/bin/env bash
# Sets everything up, then runs every test suite: formatting and lint, C++ (CTest), the C++
# suite again under AddressSanitizer + UndefinedBehaviorSanitizer and under ThreadSanitizer,
# the Windows build under Wine, a bounded libFuzzer run of each fuzz target, the page (Vitest),
# the end-to-end tests through the real window (under a virtual display when there is none)
# and the Debian package. Each suite's time is printed as it ends and again at the end.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
started=$SECONDS
bash scripts/setup.sh
source scripts/node-env.sh

jobs=$(nproc)
passed=()
failed=()
times=("$(printf '%-70s %4dm %02ds' "set-up" $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60)))")

# suite <name> <command...>: runs one suite and prints its time; a failure is recorded and the
# others still run.
suite() {
  local name=$1 begun=$SECONDS outcome
  shift
  echo "== $name"
  if "$@"; then passed+=("$name"); outcome=passed; else failed+=("$name"); outcome=FAILED; fi
  local took=$((SECONDS - begun))
  times+=("$(printf '%-70s %4dm %02ds  %s' "$name" $((took / 60)) $((took % 60)) "$outcome")")
  printf '== %s: %s in %dm %02ds\n' "$name" "$outcome" $((took / 60)) $((took % 60))
}

suite "formatting and lint" bash scripts/lint.sh

cxx_suite() {  # cxx_suite <preset> [environment assignments...]
  local preset=$1
  shift
  cmake --preset "$preset" >/dev/null &&
    cmake --build --preset "$preset" -j "$jobs" &&
    env "$@" ctest --preset "$preset" -j "$jobs"
}

suite "C++ build and tests" cxx_suite default
# The same C++ suite under the sanitizers (all but the GTK program, which is off there). Any
# report fails the test that made it. clang builds these two (their presets say so): it compiles
# the instrumented code in about half the time g++ takes; the program itself is g++'s. Their
# debug information is line tables only (-g1): what a report's stack needs, and quicker to make.
suite "C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer" \
  cxx_suite asan UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
# GLib's slice allocator (the key files of the default browser's look-up) locks with futexes
# the sanitizer cannot see; plain malloc, which it sees, takes its place there.
suite "C++ tests under ThreadSanitizer" \
  cxx_suite tsan TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 G_SLICE=always-malloc
# The core and its Windows platform, cross-built with MinGW-w64 and run under Wine, in a Wine
# prefix made for this run and removed after it; no Wine process outlives the suite.
windows_suite() {
  local prefix status=0
  prefix=$(mktemp -d "${TMPDIR:-/tmp}/lumoset-wine-XXXXXX")
  export WINEPREFIX=$prefix WINEDEBUG=-all
  wineboot -i >/dev/null 2>&1 || true
  # Windows are made without a display (the fake browsers' and the window tests'): Wine's null
  # graphics driver.
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f </dev/null >/dev/null 2>&1 || true
  wineserver -w
  # One Wine server for the whole run: a server that leaves between two test programs could
  # refuse the next one as it goes. Wine's own background programs start here, on no pipe of
  # the build's, so that none of them holds a test program's output open later.
  wineserver -p
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  # zstd and libarchive for Windows: built once into the user's cache, found there from then on.
  local libraries
  libraries=$(bash scripts/windows-libraries.sh) &&
    cmake --preset windows -DLUMOSET_WINDOWS_LIBRARIES="$libraries" >/dev/null &&
    cmake --build --preset windows -j "$jobs" && {
    # Wine's desktop process, which the first window starts, lives while any program of the
    # prefix runs, and keeps the output of the program that started it open: a test's, whose
    # end CTest would then wait for. A program with a hidden window, on no pipe of ours, starts
    # it first and keeps it for the whole run.
    wine build/windows/tests/lumoset_window_program.exe --hidden-window </dev/null >/dev/null 2>&1 &
    # A test program that Wine fails to start on a loaded machine ends at once with no output;
    # such a case is run a second time (a fault of the program fails both times). A case that
    # never ends (or whose output a process Wine started keeps open) is stopped after the
    # preset's 300 s and counts as failed.
    ctest --preset windows -j "$jobs" --repeat until-pass:2
  } || status=$?
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  unset WINEPREFIX WINEDEBUG
  rm -rf "$prefix"
  return "$status"
}
if command -v wine >/dev/null && command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  suite "Windows build and tests under Wine" windows_suite
  # The installer and the portable zip, made from the Windows build above with the page of the
  # native one, installed and removed under Wine in a prefix of their own.
  suite "Windows installer and portable zip under Wine" \
    env LUMOSET_WINDOWS_BUILD=build/windows LUMOSET_PAGE_BUILD=build/default bash scripts/package-windows-test.sh
else
  echo "== Windows build and tests under Wine: skipped (no wine or no MinGW-w64 on this machine)"
fi
suite "fuzzing, a bounded run of each target" bash scripts/fuzz.sh
# The end-to-end tests spend most of their time waiting for windows and browsers. The page tests
# and the Debian package's build run beside them at the lowest priority, so that they take the
# cores the end-to-end tests leave idle and never the ones those want. The page tests' output
# is printed when they end; the package's build is only made ready here (its test below builds
# again, finding everything built, or reports what failed).
side_dir=$(mktemp -d "${TMPDIR:-/tmp}/lumoset-test-side-XXXXXX")
(
  begun=$SECONDS
  if nice -n 19 bash -c 'cd frontend && npm test' >"$side_dir/page.log" 2>&1; then
    echo passed >"$side_dir/page.outcome"
  else
    echo FAILED >"$side_dir/page.outcome"
  fi
  echo $((SECONDS - begun)) >"$side_dir/page.took"
) &
page_pid=$!
nice -n 19 bash scripts/package.sh >"$side_dir/package-build.log" 2>&1 &
package_build_pid=$!
suite "end-to-end tests" bash scripts/e2e.sh
wait "$page_pid" || true
wait "$package_build_pid" || true
echo "== page tests (beside the end-to-end tests)"
cat "$side_dir/page.log"
page_outcome=$(cat "$side_dir/page.outcome" 2>/dev/null || echo FAILED)
page_took=$(cat "$side_dir/page.took" 2>/dev/null || echo 0)
if [[ $page_outcome == passed ]]; then passed+=("page tests"); else failed+=("page tests"); fi
times+=("$(printf '%-70s %4dm %02ds  %s' "page tests (beside the end-to-end tests)" $((page_took / 60)) \
  $((page_took % 60)) "$page_outcome")")
printf '== %s: %s in %dm %02ds\n' "page tests" "$page_outcome" $((page_took / 60)) $((page_took % 60))
rm -rf "$side_dir"
# The Debian package: built, checked with lintian, installed, started, removed.
suite "package" bash scripts/package_test.sh

echo "== time per suite"
printf '%s\n' "${times[@]}"
printf '%-70s %4dm %02ds\n' "all" $(((SECONDS - started) / 60)) $(((SECONDS - started) % 60))
if ((${#failed[@]})); then
  printf 'FAILED suite: %s\n' "${failed[@]}"
else
  echo "all suites passed"
fi
echo "suites: ${#passed[@]} passed, ${#failed[@]} failed"
((${#failed[@]} == 0))
