#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the meeting client.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
client="$build/bin/KoMeeting"
if [ ! -x "$client" ]; then
  echo "The meeting client program is not built yet in this version; nothing to start." >&2
  exit 1
fi
exec "$client" "$@"
