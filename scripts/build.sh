#!/usr/bin/env bash
# Configures and builds the whole system into ${BUILD_DIR:-build}.
#   KM_SANITIZE=1 scripts/build.sh   builds with AddressSanitizer + UBSan
#   KM_TSAN=1 scripts/build.sh       builds with ThreadSanitizer
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
# Paths below the tree are hashed relative to it, so clones in other folders
# (worktrees, CI) share the compiler cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
sanitize=OFF
if [ "${KM_SANITIZE:-0}" = "1" ]; then sanitize=ON; fi
tsan=OFF
if [ "${KM_TSAN:-0}" = "1" ]; then tsan=ON; fi
# Sanitizer builds keep line tables only (-g1): their reports still name
# file and line, and the folder stays a fraction of the size.
debug=()
if [ $sanitize = ON ] || [ $tsan = ON ]; then
  debug=("-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
fi
cmake -S "$root" -B "$build" -G Ninja -DKM_SANITIZE=$sanitize -DKM_TSAN=$tsan "${debug[@]}" ${KM_CMAKE_ARGS:-} >/dev/null
# KM_BUILD_TARGETS: only these targets (and what they need), e.g. the
# suites of a ThreadSanitizer run; else everything.
targets=()
for t in ${KM_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" -j "${KM_JOBS:-$(nproc)}" "${targets[@]}"
