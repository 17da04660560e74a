#!/usr/bin/env bash
# Runs one command under its own virtual X server with Mesa's software GL.
# -noreset: the server would reset when its last client goes, and a program
# that connects anew for each of its tests could meet it mid-reset.
set -euo pipefail
export LIBGL_ALWAYS_SOFTWARE=1
exec xvfb-run --auto-servernum --server-args="-screen 0 1920x1080x24 -nolisten tcp -noreset" "$@"
