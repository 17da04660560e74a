#!/usr/bin/env bash
# Points this computer's meeting client at a server: checks the server's
# certificate against the fingerprint serve.sh printed, and only when it
# matches writes the server into the user's client settings.
#
#   scripts/use-server.sh https://HOST:PORT FINGERPRINT [--env N] [--file PATH]
#
# The settings file is the one the client reads: $KM_USER_DATA/user_data/
# sys_cfg.ini when that is set, else $XDG_CONFIG_HOME/KoMeeting/user_data/
# sys_cfg.ini (~/.config when unset); --file names another (the program
# folder's user_data/sys_cfg.ini for a client installed in a folder of
# the user's own). --env chooses the server environment row (default 2).
set -euo pipefail

die() { printf 'use-server.sh: %s\n' "$*" >&2; exit 2; }

url="" fingerprint="" env=2 file=""
while [ $# -gt 0 ]; do
  case "$1" in
    --env) env=${2:?--env needs 0 to 3}; shift ;;
    --file) file=${2:?--file needs a path}; shift ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) die "unknown option $1" ;;
    *) if [ -z "$url" ]; then url=$1; elif [ -z "$fingerprint" ]; then fingerprint=$1; else die "unexpected $1"; fi ;;
  esac
  shift
done
[ -n "$url" ] && [ -n "$fingerprint" ] || die "usage: use-server.sh https://HOST:PORT FINGERPRINT"
[[ $env =~ ^[0-3]$ ]] || die "--env is 0 to 3, not $env"
[[ $url =~ ^https://(\[[0-9a-fA-F:.]+\]|[A-Za-z0-9.-]+):([0-9]+)/?$ ]] || die "the address is https://HOST:PORT, not $url"
host=${BASH_REMATCH[1]} port=${BASH_REMATCH[2]}
url="https://$host:$port"
# Case, ':' and blanks do not count, as in the client's own comparison.
plain() { tr -d ': \t' | tr 'a-f' 'A-F'; }
want=$(printf '%s' "$fingerprint" | plain)
[[ $want =~ ^[0-9A-F]{64}$ ]] || die "a SHA-256 fingerprint is 64 hex digits (':' between pairs optional), not $fingerprint"

# The server's own certificate, as the TLS handshake shows it.
connect=${host#[}; connect=${connect%]}
got=$(timeout 15 openssl s_client -connect "$host:$port" </dev/null 2>/dev/null |
        openssl x509 -noout -fingerprint -sha256 2>/dev/null | sed 's/^.*=//') || true
if [ -z "$got" ]; then
  printf 'cannot reach %s: no TLS answer on %s port %s (is the server running, is tcp %s open?)\n' \
    "$url" "$connect" "$port" "$port" >&2
  exit 1
fi
if [ "$(printf '%s' "$got" | plain)" != "$want" ]; then
  printf 'the fingerprint does NOT match: %s has %s\nnothing was written (is it the fingerprint serve.sh printed for this server?)\n' \
    "$url" "$got" >&2
  exit 1
fi
printf 'the fingerprint matches: %s is the server\n' "$url"

if [ -z "$file" ]; then
  if [ -n "${KM_USER_DATA:-}" ]; then
    file=$KM_USER_DATA/user_data/sys_cfg.ini
  else
    config=${XDG_CONFIG_HOME:-}
    [ "${config:0:1}" = / ] || config=${HOME:?no HOME}/.config
    file=$config/KoMeeting/user_data/sys_cfg.ini
  fi
fi
umask 077
mkdir -p "$(dirname "$file")"
touch "$file"

# Sets key=value in [section], replacing the key's line where it is, else
# adding it to the section (made at the end when missing); other lines stay.
set_ini() {
  local section=$1 key=$2 value=$3 tmp
  tmp=$(mktemp "$file.XXXXXX")
  awk -v section="$section" -v key="$key" -v value="$value" '
    function flush() { if (in_section && !done) { print key "=" value; done = 1 } }
    /^[ \t]*\[.*\][ \t]*$/ {
      name = $0; gsub(/^[ \t]*\[|\][ \t]*$/, "", name)
      if (in_section) flush()
      in_section = (tolower(name) == tolower(section))
      print; next
    }
    in_section && !done {
      k = $0; sub(/=.*/, "", k); gsub(/^[ \t]+|[ \t]+$/, "", k)
      if (tolower(k) == tolower(key)) { print key "=" value; done = 1; next }
    }
    { print }
    END { flush(); if (!done) { print ""; print "[" section "]"; print key "=" value } }
  ' "$file" >"$tmp"
  mv "$tmp" "$file"
}
set_ini system AppEnv "$env"
set_ini cloud "env${env}_url" "$url"
set_ini cloud "env${env}_fingerprint" "$got"
printf 'written to %s: environment %s is %s\n' "$file" "$env" "$url"
