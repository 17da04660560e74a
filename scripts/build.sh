#!/usr/bin/env bash
# Configures and builds the whole system into ${BUILD_DIR:-build}.
#   KM_SANITIZE=1 scripts/build.sh   builds with AddressSanitizer + UBSan
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
sanitize=OFF
if [ "${KM_SANITIZE:-0}" = "1" ]; then sanitize=ON; fi
cmake -S "$root" -B "$build" -G Ninja -DKM_SANITIZE=$sanitize ${KM_CMAKE_ARGS:-} >/dev/null
cmake --build "$build" -j "${KM_JOBS:-$(nproc)}"
