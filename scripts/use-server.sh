#!/usr/bin/env bash
# Points this computer's meeting client at a server: checks the server's
# certificate against the pin serve.sh printed (or against a CA), and only
# when it matches writes the server into the client's settings.
#
#   scripts/use-server.sh https://HOST:PORT PIN [--env N] [--install DIR] [--file PATH]
#   scripts/use-server.sh https://HOST:PORT --ca CA.pem [...]
#
# PIN is the SHA-256 of the server's public key (serve.sh prints it; a
# renewed certificate with the same key keeps it); a whole certificate's
# SHA-256 is taken too. --ca trusts certificates a CA signed for HOST.
# The settings file is the one each client reads: $KM_USER_DATA/user_data/
# sys_cfg.ini when that is set; else, for each client found (this
# script's own folder, the checkout's build/bin that run.sh starts, each
# version in the install folder, ~/.local/share/KoMeeting or --install
# DIR), <program folder>/user_data/sys_cfg.ini when that folder is the
# user's own, $XDG_CONFIG_HOME/KoMeeting/user_data/sys_cfg.ini when not.
# --file names one file instead. --env is the environment row (default 2).
set -euo pipefail

die() { printf 'use-server.sh: %s\n' "$*" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)

url="" pin="" ca="" env=2 file="" installs=()
while [ $# -gt 0 ]; do
  case "$1" in
    --env) env=${2:?--env needs 0 to 3}; shift ;;
    --file) file=${2:?--file needs a path}; shift ;;
    --ca) ca=${2:?--ca needs a PEM file}; shift ;;
    --install) installs+=("${2:?--install needs the install folder}"); shift ;;
    -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) die "unknown option $1" ;;
    *) if [ -z "$url" ]; then url=$1; elif [ -z "$pin" ]; then pin=$1; else die "unexpected $1"; fi ;;
  esac
  shift
done
[ -n "$url" ] || die "usage: use-server.sh https://HOST:PORT PIN (or --ca FILE)"
if [ -n "$pin" ] && [ -n "$ca" ]; then die "a pin or --ca, not both"; fi
if [ -z "$pin" ] && [ -z "$ca" ]; then die "usage: use-server.sh https://HOST:PORT PIN (or --ca FILE)"; fi
[[ $env =~ ^[0-3]$ ]] || die "--env is 0 to 3, not $env"
[[ $url =~ ^https://(\[[0-9a-fA-F:.]+\]|[A-Za-z0-9.-]+):([0-9]+)/?$ ]] || die "the address is https://HOST:PORT, not $url"
host=${BASH_REMATCH[1]} port=${BASH_REMATCH[2]}
url="https://$host:$port"
connect=${host#[}; connect=${connect%]}
# Case, ':' and blanks do not count, as in the client's own comparison.
plain() { tr -d ': \t' | tr 'a-f' 'A-F'; }
pairs() { plain | sed 's/../&:/g; s/:$//'; }
if [ -n "$pin" ]; then
  want=$(printf '%s' "$pin" | plain)
  [[ $want =~ ^[0-9A-F]{64}$ ]] || die "a SHA-256 pin is 64 hex digits (':' between pairs optional), not $pin"
else
  [ -r "$ca" ] || die "--ca $ca cannot be read"
  openssl x509 -in "$ca" -noout 2>/dev/null || die "--ca $ca holds no PEM certificate"
fi

# The server's own certificate, as the TLS handshake shows it.
unreachable() {
  printf 'cannot reach %s: no TLS answer on %s port %s (is the server running, is tcp %s open?)\n' \
    "$url" "$connect" "$port" "$port" >&2
  exit 1
}
if [ -n "$pin" ]; then
  pem=$(timeout 15 openssl s_client -connect "$host:$port" </dev/null 2>/dev/null | openssl x509 2>/dev/null) || true
  [ -n "$pem" ] || unreachable
  got_cert=$(printf '%s\n' "$pem" | openssl x509 -noout -fingerprint -sha256 | sed 's/^.*=//' | pairs)
  got_key=$(printf '%s\n' "$pem" | openssl x509 -noout -pubkey | openssl pkey -pubin -outform der |
              openssl dgst -sha256 -hex | sed 's/^.*= *//' | pairs)
  if [ "$(printf '%s' "$got_key" | plain)" != "$want" ] && [ "$(printf '%s' "$got_cert" | plain)" != "$want" ]; then
    printf 'the fingerprint does NOT match: %s has the key %s (certificate %s)\nnothing was written (is it the pin serve.sh printed for this server?)\n' \
      "$url" "$got_key" "$got_cert" >&2
    exit 1
  fi
  printf 'the fingerprint matches: %s is the server (its key is pinned, so a renewed certificate with the same key is still it)\n' "$url"
else
  if [[ $connect =~ ^[0-9.]+$|: ]]; then check=(-verify_ip "$connect"); else check=(-verify_hostname "$connect"); fi
  said=$(timeout 15 openssl s_client -connect "$host:$port" -CAfile "$ca" -verify_return_error "${check[@]}" \
           </dev/null 2>&1) || true
  if ! grep -q 'Verify return code: 0 (ok)' <<<"$said"; then
    grep -q 'BEGIN CERTIFICATE\|Verify return code\|verify error' <<<"$said" || unreachable
    printf 'the certificate of %s is NOT one %s signed for %s: %s\nnothing was written\n' "$url" "$ca" "$connect" \
      "$(grep -m1 -o 'verify error:.*\|Verify return code:.*' <<<"$said")" >&2
    exit 1
  fi
  printf 'the certificate of %s is signed by %s for %s\n' "$url" "$ca" "$connect"
fi

# --- where the clients read ------------------------------------------------
roaming() {
  local config=${XDG_CONFIG_HOME:-}
  [ "${config:0:1}" = / ] || config=${HOME:?no HOME}/.config
  printf '%s\n' "$config/KoMeeting/user_data/sys_cfg.ini"
}
# The client's own rule: a program folder of this user's, that others cannot
# write and this user can, holds the user's data; any other does not.
users_own() {
  local owner mode
  [ -d "$1" ] && [ ! -L "$1" ] && [ -w "$1" ] || return 1
  read -r owner mode < <(stat -c '%u %a' "$1")
  [ "$owner" = "$(id -u)" ] && [ $((8#$mode & 8#022)) = 0 ]
}
program_folders() {
  local data=${XDG_DATA_HOME:-}
  [ "${data:0:1}" = / ] || data=${HOME:?no HOME}/.local/share
  [ -x "$here/KoMeeting" ] && printf '%s\n' "$here"
  # A checkout: the client run.sh starts.
  if [ -f "$here/run.sh" ] && [ -x "${BUILD_DIR:-$here/../build}/bin/KoMeeting" ]; then
    (cd "${BUILD_DIR:-$here/../build}/bin" && pwd)
  fi
  local root version
  for root in "${installs[@]}" "$data/KoMeeting" "$(dirname "$here")"; do
    [ -f "$root/.komeeting-install" ] || continue
    for version in "$root"/*/; do
      [ -x "$version/KoMeeting" ] && (cd "$version" && pwd)
    done
  done
  return 0
}
files=()
if [ -n "$file" ]; then
  files=("$file")
elif [ -n "${KM_USER_DATA:-}" ]; then
  files=("$KM_USER_DATA/user_data/sys_cfg.ini")
else
  while IFS= read -r folder; do
    if users_own "$folder"; then files+=("$folder/user_data/sys_cfg.ini"); else files+=("$(roaming)"); fi
  done < <(program_folders | awk '!seen[$0]++')
  [ ${#files[@]} -gt 0 ] || files=("$(roaming)")
fi

umask 077
# Sets key=value in [section] of $target, replacing the key's line where it
# is, else adding it to the section (made at the end when missing); other
# lines stay.
set_ini() {
  local section=$1 key=$2 value=$3 tmp
  tmp=$(mktemp "$target.XXXXXX")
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
  ' "$target" >"$tmp"
  mv "$tmp" "$target"
}
while IFS= read -r target; do
  mkdir -p "$(dirname "$target")"
  touch "$target"
  set_ini system AppEnv "$env"
  set_ini cloud "env${env}_url" "$url"
  if [ -n "$pin" ]; then
    set_ini cloud "env${env}_fingerprint" "$got_key"
    set_ini cloud "env${env}_ca_file" ""
  else
    # The client reads its own copy: the one named may move or change.
    copy=$(dirname "$target")/env${env}_ca.pem
    cp "$ca" "$copy.tmp" && mv "$copy.tmp" "$copy"
    set_ini cloud "env${env}_fingerprint" ""
    set_ini cloud "env${env}_ca_file" "$copy"
  fi
  printf 'written to %s: environment %s is %s\n' "$target" "$env" "$url"
done < <(printf '%s\n' "${files[@]}" | awk '!seen[$0]++')
