# Stages of a CI run, sourced by .ci/run (and by its own test).
#
# A run plans its stages first (ci_plan), runs them, several lines of them
# side by side, and ends with ci_summary, which fails the run for every
# planned stage that failed, was cut off at the limit, or did not run at
# all: a stage left out never passes as done. Each stage's output goes to
# its own log; the summary repeats what failed, and lists every skipped test
# by name with its reason.
#
# Set before sourcing: nothing. Set by ci_begin: ci_dir (the logs),
# ci_deadline (epoch seconds at which every stage still running is stopped).

ci_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# ci_begin <seconds>: the run's folder and its limit from now.
ci_begin() {
  ci_dir=$(mktemp -d)
  ci_start=$(date +%s)
  ci_deadline=$((ci_start + $1))
  : >"$ci_dir/plan"
}

# ci_plan <key> <name>: a stage the run must run; the summary lists the
# stages in this order.
ci_plan() {
  mkdir -p "$ci_dir/$1"
  printf '%s\n' "$2" >"$ci_dir/$1/name"
  printf '%s\n' "$1" >>"$ci_dir/plan"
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
  ("$@") >"$d/log" 2>&1 </dev/null &
  pid=$!
  (trap 'exit 0' TERM; sleep "$left" & wait $!; echo cut >"$d/cut"; kill -TERM -- -"$pid"; sleep 30 & wait $!
    kill -KILL -- -"$pid") >/dev/null 2>&1 &
  dog=$!
  set +m
  wait "$pid"
  rc=$?
  kill -TERM -- -"$dog" 2>/dev/null
  wait "$dog" 2>/dev/null
  echo $(($(ci_now) - start)) >"$d/secs"
  if [ -n "$tests" ]; then
    # The whole output of every test, skipped ones too, and ctest's own list.
    cp "$tests/Testing/Temporary/LastTest.log" "$d/lasttest" 2>/dev/null ||
      cp "$tests/Testing/Temporary/LastTest.log.tmp" "$d/lasttest" 2>/dev/null || : >"$d/lasttest"
    awk -f "$ci_here/skips.awk" "$d/log" "$d/lasttest" | sort -u >"$d/skipped"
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
    failed) echo "FAILED ($(cat "$d/secs") s)" ;;
    cut) echo "FAILED, cut off at the run's limit after $(cat "$d/secs") s" ;;
    notrun) echo "FAILED, NOT RUN: $(cat "$d/why")" ;;
    *) echo "FAILED, NOT RUN: the run ended before it started" ;;
  esac
}

# ci_need_unskipped <regex> <why>: a skipped test whose reason matches the
# (awk) regex fails the run; why says what makes such a skip wrong here.
# Each call adds a rule to the earlier ones.
ci_need_unskipped() {
  if [ -f "$ci_dir/unskippable" ]; then
    printf '(%s)|(%s)\n' "$(cat "$ci_dir/unskippable")" "$1" >"$ci_dir/unskippable.new"
    printf '%s; %s\n' "$(cat "$ci_dir/unskippable.why")" "$2" >"$ci_dir/unskippable.why"
    mv "$ci_dir/unskippable.new" "$ci_dir/unskippable"
  else
    printf '%s\n' "$1" >"$ci_dir/unskippable"
    printf '%s\n' "$2" >"$ci_dir/unskippable.why"
  fi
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
    [ "$(cat "$d/status" 2>/dev/null)" = passed ] && continue
    status=1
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
  if [ -f "$ci_dir/unskippable" ]; then
    bad=$(while read -r key; do
      [ -s "$ci_dir/$key/skipped" ] || continue
      awk -F '\t' -v re="$(cat "$ci_dir/unskippable")" '$2 ~ re { print "  " $1 ": " $2 }' "$ci_dir/$key/skipped"
    done <"$ci_dir/plan" | sort -u)
    if [ -n "$bad" ]; then
      echo "=== tests skipped that must run here ($(cat "$ci_dir/unskippable.why")): FAILED"
      printf '%s\n' "$bad" | cut -c1-300
      status=1
    fi
  fi
  # Last, as only the end of the output is kept: why each test failed.
  if [ ${#reasons[@]} -gt 0 ]; then
    echo "=== why they failed"
    printf '%s\n' "${reasons[@]}"
  fi
  return $status
}

ci_end() { rm -rf "$ci_dir"; }
