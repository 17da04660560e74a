#!/bin/sh
# Runs a test program whole (all its tests in one process) when KM_WHOLE=1;
# otherwise says so and counts as skipped, so that a plain ctest run never
# runs a program whole beside its own tests.
if [ "${KM_WHOLE:-0}" != "1" ]; then
  echo "run whole only with KM_WHOLE=1 (scripts/test.sh)"
  exit 77
fi
exec "$@"
