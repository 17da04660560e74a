#!/usr/bin/env bash
# The CI run's stage machinery on made-up stages: a run passes only when
# every planned stage ran and passed, and its summary names every skipped
# test; a skip fails it where the machine fact it stands for holds, or when
# the list of skip reasons does not know it; a run leaves nothing running.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/stages.sh"
. "$here/facts.sh"
. "$here/../cmake/tests/checks.sh"
list=$here/skips.list

# The facts that hold on a made-up machine: those named in $HOLDS.
fake_fact() {
  case " ${HOLDS:-} " in
    *" $1 "*) echo "$1 holds" ;;
    *) echo "no $1"; return 1 ;;
  esac
}

# A ctest run in a fake build folder: one test skipped on its own, one
# inside a program run whole, one skipped by ctest (a skip return code).
fake_build() { # <folder> <skip reason>
  mkdir -p "$1/Testing/Temporary"
  cat >"$1/Testing/Temporary/LastTest.log" <<LOG
1/3 Testing: Wire_tests.WireTest.ACapHolds
1/3 Test: Wire_tests.WireTest.ACapHolds
Output:
----------------------------------------------------------
[ RUN      ] WireTest.ACapHolds
../wire_test.cpp:10: Skipped
$2

[  SKIPPED ] WireTest.ACapHolds (3 ms)
[  SKIPPED ] 1 test, listed below:
[  SKIPPED ] WireTest.ACapHolds
<end of output>
Test Passed.
2/3 Testing: Sound_tests.whole
Output:
----------------------------------------------------------
[ RUN      ] SoundTest.Loud
[       OK ] SoundTest.Loud (4 ms)
[ RUN      ] SoundTest.Quiet
../sound_test.cpp:20: Skipped
PulseAudio is not installed
[  SKIPPED ] SoundTest.Quiet (0 ms)
<end of output>
Test Passed.
3/3 Testing: Sound_tests.SoundTest.Loud
Output:
----------------------------------------------------------
[ RUN      ] SoundTest.Loud
[       OK ] SoundTest.Loud (4 ms)
<end of output>
Test Passed.
LOG
}
fake_ctest() { # what ctest prints of that run
  printf '%s\n' "100% tests passed, 0 tests failed out of 4" "" "The following tests did not run:" \
    "	  1 - Wire_tests.WireTest.ACapHolds (Skipped)" "	  4 - Disk_tests.whole (Skipped)"
}

# A parameterised test, named by ctest with its parameter, skipped by
# GoogleTest: one skip, with GoogleTest's reason.
mkdir -p "$work/b-param/Testing/Temporary"
cat >"$work/b-param/Testing/Temporary/LastTest.log" <<LOG
1/1 Testing: Echo_tests.Canceller/EchoTest.Quiet/Off  # GetParam() = off
1/1 Test: Echo_tests.Canceller/EchoTest.Quiet/Off  # GetParam() = off
Output:
----------------------------------------------------------
[ RUN      ] Canceller/EchoTest.Quiet/Off
../echo_test.cpp:30: Skipped
PulseAudio is not installed
[  SKIPPED ] Canceller/EchoTest.Quiet/Off (0 ms)
<end of output>
Test Passed.
LOG
param_ctest() {
  printf '%s\n' "100% tests passed, 0 tests failed out of 1" "" "The following tests did not run:" \
    "	  1 - Echo_tests.Canceller/EchoTest.Quiet/Off  # GetParam() = off (Skipped)"
}

# run <name> <limit> <body>: a run of the stages the body plans and runs;
# its summary in $work/<name>.out, its status in $work/<name>.rc.
run() {
  local name=$1 limit=$2 body=$3
  (
    ci_begin "$limit"
    eval "$body"
    ci_summary
    rc=$?
    ci_end
    exit $rc
  ) >"$work/$name.out" 2>&1
  echo $? >"$work/$name.rc"
}
said() { grep -q -- "$2" "$work/$1.out"; }
status() { [ "$(cat "$work/$1.rc")" "$2" 0 ]; }

# What ctest prints when its pattern matched nothing (and exits 0).
empty_ctest() { printf '%s\n' "Test project $work/b-empty" "No tests were found!!!"; }
mkdir -p "$work/b-empty/Testing/Temporary"
: >"$work/b-empty/Testing/Temporary/LastTest.log"
# A stage that leaves a process outside its group (as a cloud does), and a
# cut one that does.
# Each long sleep carries this run's pid, so that another run of this test
# beside it is never counted.
t=$$
leaves() { setsid -f sleep 2002.$t; }
cut_leaves() { setsid -f sleep 2003.$t; sleep 2001.$t; }

fake_build "$work/b-netns" "network namespaces need root"
fake_build "$work/b-other" "this machine has cameras or sound"
fake_build "$work/b-systemd" "no systemd runs as PID 1 here: the unit is not tried"
fake_build "$work/b-unlisted" "a reason nobody wrote down"
rules="ci_skip_rules $list fake_fact"

# name @ limit @ body @ exit (-eq: passes, -ne: fails) @ said
cases=(
  "all-ran@60@ci_plan a A; ci_plan b B; ci_stage a true; ci_stage b true@-eq@=== B: passed"
  "one-failed@60@ci_plan a A; ci_plan b B; ci_stage a true; ci_stage b false@-ne@=== B: FAILED ("
  "planned-never-run@60@ci_plan a A; ci_plan b B; ci_stage a true@-ne@=== B: FAILED, NOT RUN: the run ended"
  "needed-stage-failed@60@ci_plan a A; ci_plan b B; ci_stage a false || ci_notrun b 'a failed'@-ne@=== B: FAILED, NOT RUN: a failed"
  "cut-at-limit@2@ci_plan a A; ci_stage a sleep 2001.$t@-ne@=== A: FAILED, cut off at the run's limit"
  "no-time-left@1@ci_plan a A; ci_plan b B; ci_stage a sleep 3; ci_stage b true@-ne@=== B: FAILED, NOT RUN: the run's limit was reached"
  "cut-shell-function@2@slow() { sleep 2001.$t; }; ci_plan a A; ci_stage a slow@-ne@=== A: FAILED, cut off"
  "skips-listed@60@ci_plan t T; ci_stage t --tests $work/b-other fake_ctest@-eq@=== skipped tests: 3"
  "skip-reason@60@ci_plan t T; ci_stage t --tests $work/b-other fake_ctest@-eq@Wire_tests.WireTest.ACapHolds: this machine has cameras"
  "skip-inside-whole@60@ci_plan t T; ci_stage t --tests $work/b-other fake_ctest@-eq@Sound_tests.SoundTest.Quiet: PulseAudio is not installed"
  "skip-by-ctest@60@ci_plan t T; ci_stage t --tests $work/b-other fake_ctest@-eq@Disk_tests.whole: ctest: Skipped"
  "netns-skip-where-it-must-run@60@HOLDS=netns; $rules; ci_plan t T; ci_stage t --tests $work/b-netns fake_ctest@-ne@tests skipped that could have run here: FAILED"
  "netns-skip-names-the-fact@60@HOLDS=netns; $rules; ci_plan t T; ci_stage t --tests $work/b-netns fake_ctest@-ne@ACapHolds: network namespaces need root (here: netns holds)"
  "other-skip-where-netns-must-run@60@HOLDS=netns; $rules; ci_plan t T; ci_stage t --tests $work/b-other fake_ctest@-eq@=== T: passed"
  "systemd-skip-beside-netns-rule@60@HOLDS='netns systemd'; $rules; ci_plan t T; ci_stage t --tests $work/b-systemd fake_ctest@-ne@tests skipped that could have run here: FAILED"
  "netns-skip-beside-systemd-rule@60@HOLDS='systemd netns'; $rules; ci_plan t T; ci_stage t --tests $work/b-netns fake_ctest@-ne@tests skipped that could have run here"
  "systemd-skip-where-it-may@60@HOLDS=netns; $rules; ci_plan t T; ci_stage t --tests $work/b-systemd fake_ctest@-eq@=== T: passed"
  "netns-skip-where-it-may@60@$rules; ci_plan t T; ci_stage t --tests $work/b-netns fake_ctest@-eq@ACapHolds: network namespaces need root"
  "ctest-skip-where-it-must-run@60@HOLDS='always no-devices pulseaudio'; $rules; ci_plan t T; ci_stage t --tests $work/b-other fake_ctest@-ne@Disk_tests.whole: ctest: Skipped (here: always holds)"
  "unlisted-reason@60@$rules; ci_plan t T; ci_stage t --tests $work/b-unlisted fake_ctest@-ne@ACapHolds: a reason nobody wrote down (a reason skips.list does not list)"
  "param-skip-once@60@HOLDS=always; $rules; ci_plan t T; ci_stage t --tests $work/b-param param_ctest@-eq@=== skipped tests: 1"
  "param-skip-reason@60@HOLDS=always; $rules; ci_plan t T; ci_stage t --tests $work/b-param param_ctest@-eq@Quiet/Off: PulseAudio is not installed"
  "empty-match@60@ci_plan t T; ci_stage t --tests $work/b-empty empty_ctest@-ne@=== T: FAILED (0 s): its tests matched no test"
  "cut-build@2@ci_plan b Build; ci_plan t Suite; ci_stage b sleep 2001.$t || ci_notrun t \"\$(ci_after b build)\"@-ne@=== Suite: FAILED, NOT RUN: its build was cut off at the run's limit"
  "failed-build@60@ci_plan b Build; ci_plan t Suite; ci_stage b false || ci_notrun t \"\$(ci_after b build)\"@-ne@=== Suite: FAILED, NOT RUN: its build did not pass"
  "stage-off@60@ci_off f Fuzz KM_CI_FUZZ=0; ci_plan a A; ci_stage a true@-eq@=== Fuzz: off, not run (KM_CI_FUZZ=0)"
  "left-running@60@ci_plan a A; ci_stage a leaves@-eq@=== ended what the run left running"
  "cut-left-running@2@ci_plan a A; ci_stage a cut_leaves@-ne@--- what it left running, ended:"
)
for row in "${cases[@]}"; do
  IFS='@' read -r name limit body want text <<<"$row"
  run "$name" "$limit" "$body"
  check "$name: exit status $want 0" status "$name" "$want"
  check "$name: says '$text'" said "$name" "$text"
done
# A stage cut at the limit leaves nothing of its own running.
check "cut-shell-function: its sleep ended" bash -c "! pgrep -f '^sleep 2001.$t\$' >/dev/null"

# Nothing a stage started outside its group runs after the run: neither
# what a passed stage left nor what a cut one did.
check "left-running: its detached sleep ended" bash -c "! pgrep -f '^sleep 2002.$t\$' >/dev/null"
check "cut-left-running: its detached sleep ended" bash -c "! pgrep -f '^sleep 2003.$t\$' >/dev/null"

# A run ended from outside stops its stages and all they started, and
# fails, naming the stage it ended.
(
  ci_begin 60
  trap 'ci_abort' TERM
  ci_plan a A
  ci_stage a bash -c "setsid -f sleep 2004.$t; sleep 2005.$t"
) >"$work/ended.out" 2>&1 &
ended=$!
for _ in $(seq 1 100); do pgrep -f "^sleep 2005.$t\$" >/dev/null && break; sleep 0.1; done
kill -TERM "$ended"
wait "$ended"
echo $? >"$work/ended.rc"
check "ended: exit status -ne 0" status ended -ne
check "ended: says the stage was ended" said ended "=== A: FAILED, ended with the run"
check "ended: nothing it started runs" bash -c "! pgrep -f '^sleep 200[45].$t\$' >/dev/null"

# Read with an empty ctest output first, the skips in its log still count.
: >"$work/empty.log"
check "skips read after an empty first file" \
  bash -c "awk -f '$here/skips.awk' '$work/empty.log' '$work/b-other/Testing/Temporary/LastTest.log' | grep -q '^Wire_tests.WireTest.ACapHolds	this machine has cameras'"

# Each class of skip reason: the fact its row names, which fails the run
# where it holds and lets it pass where it does not.
# reason @ fact
classes=(
  "network namespaces need root@netns"
  "needs root: network namespaces, bridges and tap devices@netns"
  "needs root for a network namespace of its own (the blackout's filter)@netns"
  "needs root for network namespaces@netns"
  "wirefilter is missing (scripts/install-deps.sh installs it)@netns"
  "needs vde_switch and wirefilter (scripts/install-deps.sh)@netns"
  "ip is missing (scripts/install-deps.sh installs it)@netns"
  "nft is missing (scripts/install-deps.sh installs it)@netns"
  "no network lab: cannot make the bridge@netns"
  "no systemd runs as PID 1 here: the unit is not tried (the supervisor serves instead)@systemd"
  "nft is missing or this is not root: the SFU's ports cannot be cut@netns"
  "process ids cannot be chosen here (needs root)@root"
  "the reuse of a pid is made certain in a pid namespace of its own, which needs root@root"
  "no pid namespace of its own here: unshare failed@root"
  "ns_last_pid cannot be set here@root"
  "file permissions do not bind root@not-root"
  "needs root to act as another user@root"
  "needs root for a /tmp of its own@root"
  "needs root to act as a second user@second-user"
  "needs setpriv (util-linux) to act as a second user@second-user"
  "GStreamer lacks webrtcbin@gst"
  "GStreamer lacks nicesrc (scripts/install-deps.sh installs it)@gst"
  "no ICE plug-in at /usr/lib/x86_64-linux-gnu/gstreamer-1.0 to leave out@ice"
  "needs Debian's janus with its VideoRoom plugin@janus-videoroom"
  "needs Debian's janus (scripts/install-deps.sh)@janus"
  "espeak-ng not installed@espeak"
  "PulseAudio is not installed (scripts/install-deps.sh installs it)@pulseaudio"
  "no 7-Zip command line installed@7zip"
  "lldb not installed@lldb"
  "Xorg is not installed@xorg"
  "Xorg with the dummy driver did not start: (EE) no screens found@xorg"
  "needs the X server of the test run@xvfb"
  "needs an X server (the suite runs under its own virtual one)@xvfb"
  "sound quality is not measured under ThreadSanitizer@not-tsan"
  "a camera's pictures do not flow in real time under ThreadSanitizer@not-tsan"
  "real-time sound figures are not held to under the address checker@not-asan"
  "runs after the first test@whole"
  "this machine has cameras or sound@no-devices"
  "this file system cannot keep a file from removal@immutable"
  "this platform cannot place the cursor@-"
  "other processes took the pid every time@-"
  "ctest: Skipped@always"
  "ctest: Disabled@-"
)
n=0
for row in "${classes[@]}"; do
  IFS='@' read -r reason fact <<<"$row"
  n=$((n + 1))
  got=$(printf 'T.A\t%s\n' "$reason" | awk -f "$here/skipfacts.awk" "$list" - | cut -f1)
  check "'$reason' stands for $fact" [ "$got" = "$fact" ]
  # (ctest's own skips have their row above: they are not GoogleTest's)
  [ "$fact" = - ] || [ "${reason#ctest: }" != "$reason" ] && continue
  fake_build "$work/c$n" "$reason"
  run "class-$n-holds" 60 "HOLDS='$fact pulseaudio'; $rules; ci_plan t T; ci_stage t --tests $work/c$n fake_ctest"
  check "'$reason' fails where $fact holds" status "class-$n-holds" -ne
  check "'$reason' is named where $fact holds" said "class-$n-holds" "ACapHolds: $reason (here: $fact holds)"
  run "class-$n-not" 60 "HOLDS=''; $rules; ci_plan t T; ci_stage t --tests $work/c$n fake_ctest"
  check "'$reason' passes where $fact does not hold" status "class-$n-not" -eq
done

# Every skip reason written out whole in the tree's tests has its row.
tree=$(cd "$here/.." && pwd)
while IFS= read -r reason; do
  got=$(printf 'T.A\t%s\n' "$reason" | awk -f "$here/skipfacts.awk" "$list" - | cut -f1)
  check "the list knows the tree's '$reason'" [ "$got" != "?" ]
done < <(grep -rhoE --include='*.cpp' --include='*.h' 'GTEST_SKIP\(\) << "[^"]*";' "$tree" --exclude-dir='build*' --exclude-dir=.git |
  sed 's/^GTEST_SKIP() << "//; s/";$//' | sort -u)

# The machine facts themselves: those of the stage, and a GStreamer plug-in
# for each element the engine asks for.
check "not-tsan holds in the plain suite" ci_fact not-tsan suite x
check "not-tsan does not hold under ThreadSanitizer" bash -c ". '$here/facts.sh'; ! ci_fact not-tsan tsan x"
check "not-asan does not hold under AddressSanitizer" bash -c ". '$here/facts.sh'; ! ci_fact not-asan asan x"
check "whole holds where programs run whole" ci_fact whole whole x
if [ "$(id -u)" = 0 ]; then
  check "root holds as root" ci_fact root suite x
  check "not-root does not hold as root" bash -c ". '$here/facts.sh'; ! ci_fact not-root suite x"
else
  check "root does not hold for a user" bash -c ". '$here/facts.sh'; ! ci_fact root suite x"
  check "not-root holds for a user" ci_fact not-root suite x
fi
check "whole does not hold in the suite" bash -c ". '$here/facts.sh'; ! ci_fact whole suite x"
check "an element no plug-in is known for holds (the list needs it)" ci_fact gst suite "GStreamer lacks nosuchelement"
check "a fact without a check holds" ci_fact nosuchfact suite x
check "- holds nowhere" bash -c ". '$here/facts.sh'; ! ci_fact - suite x"
engine=$tree/outside/KoRTCEngine/webrtc/src/peerlink.cpp
if [ -f "$engine" ]; then
  for element in $(sed -n '/MissingElements()$/,/^}/p' "$engine" | grep -o '"[a-z0-9]*"' | tr -d '"'); do
    check "a plug-in is known for $element" ci_gst_plugin "$element"
  done
fi

if [ $failures -gt 0 ]; then
  for f in "$work"/*.out; do echo "--- $(basename "$f" .out)"; cat "$f"; done
  exit 1
fi
