#!/usr/bin/env bash
# Runs one command under its own virtual X server with Mesa's software GL.
set -euo pipefail
export LIBGL_ALWAYS_SOFTWARE=1
exec xvfb-run --auto-servernum --server-args="-screen 0 1920x1080x24 -nolisten tcp" "$@"
