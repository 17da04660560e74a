# Stages of a CI run, sourced by .ci/run (and by its own test).
#
# A run plans its stages first (ci_plan), runs them, several lines of them
# side by side, and ends with ci_summary, which fails the run for every
# planned stage that failed, was cut off at the limit, or did not run at
# all: a stage left out never passes as done. Each stage's output goes to
# its own log; the summary repeats what failed, and lists every skipped test
# by name with its reason; a skip where the machine fact it stands for holds
# (ci_skip_rules) fails the run. Whatever the run started ends with it.
#
# Set before sourcing: nothing. Set by ci_begin: ci_dir (the logs),
# ci_deadline (epoch seconds at which every stage still running is stopped).

ci_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# ci_begin <seconds>: the run's folder and its limit from now. Every
# process the run starts carries KM_CI_RUN in its environment, however it
# leaves its parent (a local cloud double-forks): ci_end ends them all.
ci_begin() {
  ci_dir=$(mktemp -d)
  ci_start=$(date +%s)
  ci_deadline=$((ci_start + $1))
  : >"$ci_dir/plan"
  export KM_CI_RUN="$ci_dir"
}

# ci_marked <NAME=value>: the processes started with that variable in their
# environment. The search runs without the variable, so it finds only others.
ci_marked() {
  local files pid
  files=$(env -u KM_CI_RUN -u KM_CI_STAGE_RUN grep -lzxF -- "$1" /proc/[0-9]*/environ 2>/dev/null)
  for pid in $files; do
    pid=${pid#/proc/}
    pid=${pid%/environ}
    [ "$pid" = "$$" ] || [ "$pid" = "${BASHPID:-}" ] || echo "$pid"
  done
}

# ci_sweep <NAME=value>: ends every process ci_marked finds, TERM first and
# KILL after 10 s; prints one line for each.
ci_sweep() {
  local pids pid
  pids=$(ci_marked "$1")
  [ -n "$pids" ] || return 0
  for pid in $pids; do
    echo "  $pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-200)"
  done
  # shellcheck disable=SC2086
  kill -TERM $pids 2>/dev/null
  for _ in $(seq 1 40); do
    pids=$(ci_marked "$1")
    [ -n "$pids" ] || return 0
    sleep 0.25
  done
  # shellcheck disable=SC2086
  kill -KILL $pids 2>/dev/null
  return 0
}

# ci_plan <key> <name>: a stage the run must run; the summary lists the
# stages in this order.
ci_plan() {
  mkdir -p "$ci_dir/$1"
  printf '%s\n' "$2" >"$ci_dir/$1/name"
  printf '%s\n' "$1" >>"$ci_dir/plan"
}

# ci_off <key> <name> <why>: a stage turned off for this run; the summary
# names it as off.
ci_off() {
  ci_plan "$1" "$2"
  echo off >"$ci_dir/$1/status"
  printf '%s\n' "$3" >"$ci_dir/$1/why"
}

# ci_after <key> <what>: why a stage that needed <key> did not run.
ci_after() {
  case "$(cat "$ci_dir/$1/status" 2>/dev/null)" in
    cut) echo "its $2 was cut off at the run's limit" ;;
    notrun) echo "its $2 did not run: $(cat "$ci_dir/$1/why")" ;;
    *) echo "its $2 did not pass" ;;
  esac
}

ci_now() { date +%s; }

# ci_stage <key> [--tests <build folder>] <command...>: runs the command
# until the run's limit. With --tests, the stage runs ctest in that folder
# and its skipped tests are kept for the summary.
ci_stage() {
  local key=$1 tests="" rc start left d
  shift
  if [ "${1:-}" = "--tests" ]; then
    tests=$2
    shift 2
  fi
  d=$ci_dir/$key
  start=$(ci_now)
  left=$((ci_deadline - start))
  if [ $left -le 0 ]; then
    ci_notrun "$key" "the run's limit was reached before it started"
    return 1
  fi
  echo "=== $(cat "$d/name"): started ($((start - ci_start)) s into the run)"
  # The command in a process group of its own (it may be a shell function),
  # which a watchdog ends at the limit: everything the stage started ends.
  local pid dog
  set -m
  (export KM_CI_STAGE_RUN="$d"; "$@") >"$d/log" 2>&1 </dev/null &
  pid=$!
  echo "$pid" >"$d/pid"
  echo "$start" >"$d/start"
  # Without job control inside, its sleep stays in its group and ends with it.
  (set +m; trap 'exit 0' TERM; sleep "$left" & wait $!; echo cut >"$d/cut"; kill -TERM -- -"$pid"; sleep 30 & wait $!
    kill -KILL -- -"$pid") >/dev/null 2>&1 &
  dog=$!
  echo "$dog" >"$d/dog"
  set +m
  wait "$pid"
  rc=$?
  kill -TERM -- -"$dog" 2>/dev/null
  wait "$dog" 2>/dev/null
  echo $(($(ci_now) - start)) >"$d/secs"
  rm -f "$d/pid" "$d/dog"
  # What a cut stage started outside its process group (a cloud, its SFU).
  [ -f "$d/cut" ] && ci_sweep "KM_CI_STAGE_RUN=$d" >"$d/ended"
  if [ -n "$tests" ]; then
    # The whole output of every test, skipped ones too, and ctest's own list.
    cp "$tests/Testing/Temporary/LastTest.log" "$d/lasttest" 2>/dev/null ||
      cp "$tests/Testing/Temporary/LastTest.log.tmp" "$d/lasttest" 2>/dev/null || : >"$d/lasttest"
    awk -f "$ci_here/skips.awk" "$d/log" "$d/lasttest" | sort -u >"$d/skipped"
  fi
  # A test pattern that matched nothing ran no test: never a pass.
  if [ -n "$tests" ] && grep -q '^No tests were found' "$d/log"; then
    echo "its tests matched no test" >"$d/why"
    [ $rc -eq 0 ] && rc=1
  fi
  if [ $rc -eq 0 ]; then
    echo passed >"$d/status"
  elif [ -f "$d/cut" ]; then
    echo cut >"$d/status"
  else
    echo failed >"$d/status"
  fi
  echo "=== $(cat "$d/name"): $(ci_outcome "$key")"
  [ $rc -eq 0 ]
}

# ci_notrun <key> <why>: a planned stage that will not run (a stage it
# needs failed); it fails the run.
ci_notrun() {
  echo notrun >"$ci_dir/$1/status"
  printf '%s\n' "$2" >"$ci_dir/$1/why"
}

ci_outcome() {
  local d=$ci_dir/$1
  case "$(cat "$d/status" 2>/dev/null)" in
    passed) echo "passed ($(cat "$d/secs") s)" ;;
    failed) echo "FAILED ($(cat "$d/secs") s)$([ -f "$d/why" ] && echo ": $(cat "$d/why")")" ;;
    off) echo "off, not run ($(cat "$d/why"))" ;;
    cut) echo "FAILED, cut off at the run's limit after $(cat "$d/secs") s" ;;
    notrun) echo "FAILED, NOT RUN: $(cat "$d/why")" ;;
    ended) echo "FAILED, ended with the run after $(cat "$d/secs") s" ;;
    *) echo "FAILED, NOT RUN: the run ended before it started" ;;
  esac
}

# ci_skip_rules <list> <fact command>: every skipped test is held to the
# list of skip reasons (.ci/skips.list): its reason's row names the machine
# fact the skip stands for, and where "<fact command> <fact> <stage key>
# <reason>" says that the fact holds here, the test could have run and its
# skip fails the run. A reason no row knows fails it too.
ci_skip_rules() {
  printf '%s\n' "$1" >"$ci_dir/skiplist"
  printf '%s\n' "$2" >"$ci_dir/factcmd"
}

# ci_held_skips: the skipped tests the rules fail, one "  name: reason
# (why)" line each.
ci_held_skips() {
  local key fact name reason says factcmd
  [ -f "$ci_dir/skiplist" ] || return 0
  factcmd=$(cat "$ci_dir/factcmd")
  while read -r key; do
    [ -s "$ci_dir/$key/skipped" ] || continue
    while IFS=$'\t' read -r fact name reason; do
      if [ "$fact" = "?" ]; then
        echo "  $name: $reason (a reason $(basename "$(cat "$ci_dir/skiplist")") does not list)"
      elif says=$("$factcmd" "$fact" "$key" "$reason"); then
        echo "  $name: $reason (here: $says)"
      fi
    done < <(awk -f "$ci_here/skipfacts.awk" "$(cat "$ci_dir/skiplist")" "$ci_dir/$key/skipped")
  done <"$ci_dir/plan"
}

# ci_summary: the stages in plan order, what failed and why, the skipped
# tests; returns non-zero when the run failed.
ci_summary() {
  local status=0 key d n total=0 bad
  local reasons=()
  echo "=== summary"
  while read -r key; do
    d=$ci_dir/$key
    echo "=== $(cat "$d/name"): $(ci_outcome "$key")"
    case "$(cat "$d/status" 2>/dev/null)" in passed | off) continue ;; esac
    status=1
    if [ -s "$d/ended" ]; then
      echo "--- what it left running, ended:"
      cat "$d/ended"
    fi
    [ -f "$d/log" ] || continue
    # ctest's list of failed tests, or the last lines of anything else.
    if grep -q 'The following tests FAILED:' "$d/log"; then
      sed -n '/The following tests FAILED:/,/Errors while running CTest/p' "$d/log" | head -60
      reasons+=("$(awk -f "$ci_here/failures.awk" "$d/log" | head -20)")
    else
      tail -n 30 "$d/log"
    fi
  done <"$ci_dir/plan"
  # Every skipped test, by stage: a skip is a test that did not run.
  while read -r key; do
    [ -s "$ci_dir/$key/skipped" ] && total=$((total + $(wc -l <"$ci_dir/$key/skipped")))
  done <"$ci_dir/plan"
  echo "=== skipped tests: $total"
  while read -r key; do
    d=$ci_dir/$key
    [ -s "$d/skipped" ] || continue
    n=$(wc -l <"$d/skipped")
    echo "--- $(cat "$d/name"): $n skipped"
    awk -F '\t' '{ print "  " $1 ": " $2 }' "$d/skipped" | cut -c1-300
  done <"$ci_dir/plan"
  bad=$(ci_held_skips | sort -u)
  if [ -n "$bad" ]; then
    echo "=== tests skipped that could have run here: FAILED"
    printf '%s\n' "$bad" | cut -c1-300
    status=1
  fi
  # Last, as only the end of the output is kept: why each test failed.
  if [ ${#reasons[@]} -gt 0 ]; then
    echo "=== why they failed"
    printf '%s\n' "${reasons[@]}"
  fi
  return $status
}

# ci_abort [pid...]: the run was ended from outside (TERM, INT, HUP): the
# given lines of stages and every stage still running are stopped, with all
# they started, and the summary says so.
ci_abort() {
  local f d
  trap - TERM INT HUP
  [ $# -gt 0 ] && kill -TERM "$@" 2>/dev/null
  for f in "$ci_dir"/*/pid; do
    [ -f "$f" ] || continue
    d=$(dirname "$f")
    kill -TERM -- -"$(cat "$f")" 2>/dev/null
    [ -f "$d/dog" ] && kill -KILL -- -"$(cat "$d/dog")" 2>/dev/null
    echo ended >"$d/status"
    echo $(($(ci_now) - $(cat "$d/start"))) >"$d/secs"
  done
  ci_summary
  echo "=== the run was ended before its stages were: FAILED"
  ci_end
  exit 1
}

# ci_end: ends whatever the run started that still runs, then its folder.
ci_end() {
  local left
  left=$(ci_sweep "KM_CI_RUN=$ci_dir")
  [ -z "$left" ] || printf '=== ended what the run left running:\n%s\n' "$left"
  rm -rf "$ci_dir"
}
