#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the meeting client
# (build/bin/KoMeeting) on the current display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display (DISPLAY or WAYLAND_DISPLAY) is set. Start the client on a virtual one:" >&2
  echo "  xvfb-run -a $root/scripts/run.sh $*" >&2
  exit 2
fi
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
client="$build/bin/KoMeeting"
if [ ! -x "$client" ]; then
  echo "The meeting client was not built: $client is missing." >&2
  exit 1
fi
# The Windows CJK font names the client asks for map to installed families.
export FONTCONFIG_FILE="$root/qkomeeting/fonts/komeeting-fonts.conf"
exec "$client" "$@"
