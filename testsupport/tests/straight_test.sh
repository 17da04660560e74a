#!/usr/bin/env bash
# Test programs run straight (not under ctest, a bare environment with an
# empty home and temp folder) leave both as empty as they found them, and
# nothing they started runs after they exit: each program makes its own
# home, runtime, cache and temp folders and ends what it started. Run as
# the test registration runs them, they end what they started too.
#   straight_test.sh <folder of the built programs>
set -uo pipefail
bin=$1
. "$(cd "$(dirname "$0")/../.." && pwd)/cmake/tests/checks.sh"

# Processes started with the mark in their environment, however they left
# their parent (a local cloud double-forks). The search runs without it.
marked() {
  local files
  files=$(env -u KM_STRAIGHT_MARK grep -lzxF -- "KM_STRAIGHT_MARK=$1" /proc/[0-9]*/environ 2>/dev/null)
  for f in $files; do
    f=${f#/proc/}
    echo "${f%/environ} $(tr '\0' ' ' <"/proc/${f%/environ}/cmdline" 2>/dev/null | cut -c1-160)"
  done
}
# What still runs after the program: the folder reaper (km_test_child reap)
# outlives it by design until the folders it holds are gone, so a moment
# is given to reapers alone; anything else counts at once.
left_after() {
  local left
  for _ in $(seq 1 50); do
    left=$(marked "$1")
    printf '%s\n' "$left" | grep -v ' reap $' | grep -q . && break
    [ -z "$left" ] && break
    sleep 0.1
  done
  printf '%s' "$left"
}
empty() { [ -z "$(ls -A "$1")" ]; }
none() { [ -z "$1" ]; }

# program @ filter (the tests that wrote into the real home or left a
# cloud, its SFU or the installed client's service running)
rows=(
  "KoRTCEngine_sfu_tests@SfuTest.AMemberWhoLeavesAndComesBackIsShownAgain"
  "KoMeeting_tests@ClientProgram.*:InstallerTest.Check*"
  "KmTestSupport_tests@TempHome.*:TempDir.*:ChildProcess.*"
)
for row in "${rows[@]}"; do
  IFS='@' read -r program filter <<<"$row"
  [ -x "$bin/$program" ] || { check "$program is built" false; continue; }
  home="$work/$program/home"
  tmp="$work/$program/tmp"
  mkdir -p "$home" "$tmp"
  mark="$program-$$-$RANDOM"
  env -i PATH="$PATH" HOME="$home" TMPDIR="$tmp" KM_STRAIGHT_MARK="$mark" \
    "$bin/$program" --gtest_filter="$filter" >"$work/$program.log" 2>&1 </dev/null
  rc=$?
  left=$(left_after "$mark")
  # Whatever is left is ended here, so that one row's leftovers never meet
  # the next row or the next test.
  for p in $(printf '%s\n' "$left" | cut -d' ' -f1); do kill -KILL "$p" 2>/dev/null; done
  check "$program ($filter) passes" [ $rc -eq 0 ]
  check "$program leaves its home empty: $(cd "$home" && find . -mindepth 1 -maxdepth 4 | head -8 | tr '\n' ' ')" empty "$home"
  check "$program leaves its temp folder empty: $(cd "$tmp" && find . -mindepth 1 -maxdepth 3 | head -8 | tr '\n' ' ')" empty "$tmp"
  check "$program leaves nothing running: $(printf '%s' "$left" | tr '\n' ';')" none "$left"
  [ $rc -eq 0 ] || tail -n 30 "$work/$program.log"

  # As the registration runs it (its home given): what it started ends
  # with it, but for the cloud of that home, which the suite's next tests
  # share and its clean-up ends.
  home="$work/$program/suite-home"
  mkdir -p "$home" "$work/$program/tmp2"
  mark="$program-$$-$RANDOM"
  env -i PATH="$PATH" HOME="$home" KM_TEST_HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$work/$program/run" \
    QT_QPA_PLATFORM=offscreen TMPDIR="$work/$program/tmp2" KM_STRAIGHT_MARK="$mark" \
    "$bin/$program" --gtest_filter="$filter" >"$work/$program.registered.log" 2>&1 </dev/null
  rc=$?
  all=$(left_after "$mark")
  left=$(printf '%s\n' "$all" | grep -vF -- "$home" | grep .)
  for p in $(printf '%s\n' "$all" | cut -d' ' -f1); do kill -KILL "$p" 2>/dev/null; done
  check "$program ($filter) passes as registered" [ $rc -eq 0 ]
  check "$program as registered leaves nothing running but its home's cloud: $(printf '%s' "$left" | tr '\n' ';')" none "$left"
  [ $rc -eq 0 ] || tail -n 30 "$work/$program.registered.log"
done
[ $failures -eq 0 ]
