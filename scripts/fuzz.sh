#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan, into build-fuzz/) and runs
# each for a while, several at once.
#   scripts/fuzz.sh                       every target, 10 minutes each
#   scripts/fuzz.sh 60                    every target, 60 s each (what CI runs)
#   scripts/fuzz.sh 3600 ini_fuzz         one target for an hour
# A target fails when it crashes, leaks, runs out of memory or takes longer
# than KM_FUZZ_TIMEOUT seconds on one input; the input that did it is written
# into the target's corpus folder in the source tree (crash-*, leak-*,
# timeout-*, oom-*), where it stays as a regression seed: every run starts by
# running the whole folder. New inputs found on the way go to
# build-fuzz/fuzz-work/<target>/ only. Logs: build-fuzz/fuzz-logs/.
# Each target takes inputs up to its socket's cap (MAX_LEN in its
# km_add_fuzzer), and starts also from deep (100,000 levels) and large (up to
# 3 MiB) seeds made here into build-fuzz/fuzz-seeds/<target>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
shift || true
"$root/scripts/install-deps.sh"

build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DKM_FUZZ=ON ${KM_CMAKE_ARGS:-} >/dev/null
# Targets named: only those are built.
if [ $# -gt 0 ]; then
  cmake --build "$build" -j "${KM_JOBS:-$(nproc)}" $(printf -- '--target %s ' "$@")
else
  cmake --build "$build" --target km_fuzzers -j "${KM_JOBS:-$(nproc)}"
fi

# Reports of the libraries we do not build ourselves are named, one by one,
# in the suppression file; ours are never suppressed.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1:suppressions=$root/scripts/fuzz-ubsan.supp}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
# The same for leaks (scripts/fuzz-lsan.supp). A leak's stack reaches the
# frames inside Qt (built without frame pointers) only with the slow
# unwinder, which makes a megabyte's input take minutes instead of seconds:
# KM_FUZZ_FULL_STACKS=1 turns it on for the targets that load Qt, to read
# such a leak whole.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/fuzz-lsan.supp:print_suppressions=0}
export QT_QPA_PLATFORM=offscreen
# Inputs at the sockets' sizes take seconds each under the sanitizers.
timeout_s=${KM_FUZZ_TIMEOUT:-60}
jobs=${KM_FUZZ_JOBS:-$(nproc)}
# Targets that write files get a home of their own below the build folder.
export HOME=$build/fuzz-home XDG_RUNTIME_DIR=$build/fuzz-home/run TMPDIR=$build/fuzz-home/tmp
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR" "$build/fuzz-logs" "$build/fuzz-work"
chmod 700 "$XDG_RUNTIME_DIR"

declare -a names bins corpora lengths
while read -r name bin corpus length; do
  [ -n "$name" ] || continue
  if [ $# -gt 0 ]; then
    keep=0
    for want in "$@"; do [ "$want" = "$name" ] && keep=1; done
    [ $keep = 1 ] || continue
  fi
  names+=("$name"); bins+=("$bin"); corpora+=("$corpus"); lengths+=("${length:-4096}")
done <"$build/fuzzers.txt"
if [ ${#names[@]} -eq 0 ]; then
  echo "no fuzz target chosen (see $build/fuzzers.txt)" >&2
  exit 2
fi

# n copies of a text, on one line.
repeat() { awk -v n="$1" -v s="$2" 'BEGIN { for (i = 0; i < n; i++) printf "%s", s }'; }

# Seeds that reach the parsers' bounds: nesting 100,000 deep (arrays,
# objects, both by turns; closed and left open; arrays also a million deep)
# and flat texts as large as
# the target takes, at most 3 MiB; each also after a first byte of 0 and 1,
# for the targets whose first byte picks the form.
make_seeds() {
  local dir=$1 length=$2
  rm -rf "$dir"
  mkdir -p "$dir"
  local large=$((length < 3145728 ? length : 3145728))
  local record='{"type":"line","ID":"1_2","x":1.5,"t":"abcdefgh"},'
  repeat 100000 '[' >"$dir/deep-open-arrays"
  # As deep as the target takes, up to a million: a recursive reader may
  # still stand 100,000 levels on its stack.
  repeat $((large < 1000000 ? large : 1000000)) '[' >"$dir/deepest-open-arrays"
  { repeat 100000 '['; repeat 100000 ']'; } >"$dir/deep-closed-arrays"
  { repeat 100000 '{"a":'; printf 1; repeat 100000 '}'; } >"$dir/deep-objects"
  repeat 50000 '[{"a":' >"$dir/deep-mixed"
  { printf '['; repeat $(((large - 2) / ${#record})) "$record" | head -c -1; printf ']'; } >"$dir/large-array"
  { printf '"'; head -c $((large > 2 ? large - 2 : 0)) /dev/zero | tr '\0' 'x'; printf '"'; } >"$dir/large-text"
  local seed
  for seed in deep-open-arrays deep-objects large-array; do
    { printf '\0'; head -c $((large - 1)) "$dir/$seed"; } >"$dir/0-$seed"
    { printf '\1'; head -c $((large - 1)) "$dir/$seed"; } >"$dir/1-$seed"
  done
}

run_one() {
  local name=$1 bin=$2 corpus=$3 length=$4
  local work=$build/fuzz-work/$name log=$build/fuzz-logs/$name.log seeds=$build/fuzz-seeds/$name
  mkdir -p "$work" "$corpus"
  make_seeds "$seeds" "$length"
  # The outer limit catches a target that wedges where libFuzzer's own
  # per-input alarm cannot reach. A large input that is slow but within the
  # per-input limit is no finding (and no slow-unit file in the corpus).
  local status=0 asan=$ASAN_OPTIONS
  if [ "${KM_FUZZ_FULL_STACKS:-0}" = 1 ] && ldd "$bin" 2>/dev/null | grep -q 'libQt5Core\.so'; then
    asan=$asan:fast_unwind_on_malloc=0
  fi
  ASAN_OPTIONS=$asan timeout -k 10 $((seconds + 4 * timeout_s + 60)) "$bin" -max_total_time="$seconds" -timeout="$timeout_s" \
    -max_len="$length" -report_slow_units="$timeout_s" -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$corpus/" \
    "$work" "$corpus" "$seeds" >"$log" 2>&1 || status=$?
  echo "$status" >"$build/fuzz-logs/$name.status"
}

pids=()
for i in "${!names[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "${names[$i]}" "${bins[$i]}" "${corpora[$i]}" "${lengths[$i]}" &
  pids+=($!)
done
wait "${pids[@]}" || true

failed=0
printf '%-28s %8s %12s %8s  %s\n' target status runs edges result
for name in "${names[@]}"; do
  log=$build/fuzz-logs/$name.log
  status=$(cat "$build/fuzz-logs/$name.status" 2>/dev/null || echo 99)
  # A target that failed on its first input has no figures: the table goes on.
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1 || true)
  edges=$({ grep -o 'cov: [0-9]*' "$log" || true; } | tail -1 | cut -d' ' -f2)
  result=ok
  if [ "$status" != 0 ]; then
    result="FAILED (log: $log; input kept in its corpus folder)"
    failed=1
  fi
  printf '%-28s %8s %12s %8s  %s\n' "$name" "$status" "${runs:-?}" "${edges:-?}" "$result"
done
# Only the end of a CI run's output is kept: what each failure reported
# comes after the table, the first lines of its report and its input.
for name in "${names[@]}"; do
  status=$(cat "$build/fuzz-logs/$name.status" 2>/dev/null || echo 99)
  [ "$status" = 0 ] && continue
  log=$build/fuzz-logs/$name.log
  echo "--- $name (exit $status):"
  { grep -m1 -A10 -E '^==[0-9]+== ?ERROR|runtime error:|terminate called' "$log" || tail -n 10 "$log"; } |
    sed 's/ (BuildId: [0-9a-f]*)//' | cut -c1-200
  sed -n 's/^\(Test unit written to .*\)$/\1/p; s/^\(Base64: .*\)$/\1/p' "$log" | cut -c1-400
done
exit $failed
