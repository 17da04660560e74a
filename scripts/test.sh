#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite.
#   KM_SANITIZE=1 scripts/test.sh    the same under AddressSanitizer + UBSan
#   KM_TSAN=1 scripts/test.sh -R SharedMeetingState
#                                    ThreadSanitizer build (into build-tsan);
#                                    pick the tests with -R
#   KM_WHOLE=1 scripts/test.sh       each test program run whole instead,
#                                    all of its tests in one process
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
if [ "${KM_SANITIZE:-0}" = "1" ]; then
  export BUILD_DIR=${BUILD_DIR:-$root/build-asan}
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
fi
if [ "${KM_TSAN:-0}" = "1" ]; then
  export BUILD_DIR=${BUILD_DIR:-$root/build-tsan}
  # Qt and glibc are not instrumented; see the suppressions file.
  export TSAN_OPTIONS=${TSAN_OPTIONS:-suppressions=$root/komeetingdll/tests/tsan.supp:halt_on_error=1}
  # GLib's slice allocator reuses its blocks without a free or malloc the
  # checker sees: a GStreamer buffer's memory would seem to race with the
  # one before it at that address. Read by GLib as it loads.
  export G_SLICE=always-malloc
fi
"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
status=0
# Each test program also runs whole, as one more test labelled "whole": those
# runs are left to KM_WHOLE=1.
if [ "${KM_WHOLE:-0}" = "1" ]; then
  export KM_WHOLE
  select=(-L whole)
else
  select=(-LE whole)
fi
# A selection that matches no test is an error, never a pass.
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "${KM_TEST_JOBS:-$(nproc)}" "${select[@]}" "$@" || status=$?
# The end-to-end run's pictures (and, after a failure, its logs and widget
# trees) are kept for a look by eye.
if [ -d "$build/e2e-artifacts" ]; then
  echo "End-to-end pictures and logs: $build/e2e-artifacts"
  find "$build/e2e-artifacts" -type f | sort
fi
exit "$status"
