#!/usr/bin/env bash
# Serves meetings to other computers from this one: installs what the cloud
# needs, writes its settings, and runs it as a service (systemd: a system
# unit, else a user unit; without systemd, a small supervisor of this
# script's own that starts it again when it fails).
#
#   scripts/serve.sh ADDR:PORT [--media-ports LOW-HIGH] [--data DIR] [--sms-command PROG]
#                    [--public-address ADDR] [--cert FILE --key FILE] [--system]
#   scripts/serve.sh --status | --stop | --reload
#   scripts/serve.sh --backup FILE | --restore FILE
#
# Also: --settings DIR (where the settings file lives; the same for the
# other commands), --program FILE (the built cloud program), --no-install,
# --print-unit (the unit --system would write). --system (root): the
# programs copied to /usr/local/lib/komeeting-cloud and run by the user
# komeeting-cloud in a hardened unit. --reload reads the certificate
# again (after a renewal); meetings go on.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
self="$root/scripts/$(basename "$0")"

say() { printf '%s\n' "$*"; }
die() { printf 'serve.sh: %s\n' "$*" >&2; exit 2; }

mode=serve listen="" ports="20000-40000" sms="" program="" install=1 system=0
cert="" key="" public="" file="" settings_given="" data_given=""
while [ $# -gt 0 ]; do
  case "$1" in
    --stop) mode=stop ;;
    --status) mode=status ;;
    --reload) mode=reload ;;
    --supervise) mode=supervise ;;
    --print-unit) mode=print-unit ;;
    --backup) mode=backup file=${2:?--backup needs a file}; shift ;;
    --restore) mode=restore file=${2:?--restore needs a file}; shift ;;
    --system) system=1 ;;
    --media-ports) ports=${2:?--media-ports needs LOW-HIGH}; shift ;;
    --data) data_given=${2:?--data needs a folder}; shift ;;
    --sms-command) sms=${2:?--sms-command needs a program}; shift ;;
    --settings) settings_given=${2:?--settings needs a folder}; shift ;;
    --program) program=${2:?--program needs the cloud program}; shift ;;
    --cert) cert=${2:?--cert needs the certificate (PEM, the full chain)}; shift ;;
    --key) key=${2:?--key needs the private key (PEM)}; shift ;;
    --public-address) public=${2:?--public-address needs the address clients reach}; shift ;;
    --no-install) install=0 ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) die "unknown option $1" ;;
    *) [ -z "$listen" ] || die "one ADDR:PORT only"; listen=$1 ;;
  esac
  shift
done

# The service's own install: programs and settings outside any checkout,
# its data its user's alone.
libdir=/usr/local/lib/komeeting-cloud
svc_user=komeeting-cloud
unit=localcloud.service
if [ $system = 1 ]; then
  settings_dir=/etc/komeeting-cloud data=/var/lib/komeeting-cloud unit=komeeting-cloud.service
elif [ "$(id -u)" = 0 ]; then
  settings_dir=/etc/localcloud data=/var/lib/localcloud
else
  settings_dir=${XDG_CONFIG_HOME:-$HOME/.config}/localcloud
  data=${XDG_DATA_HOME:-$HOME/.local/share}/localcloud-server
fi
[ -z "$settings_given" ] || settings_dir=$settings_given
[ -z "$data_given" ] || data=$data_given
if [ "$mode" != print-unit ]; then
  [ $system = 0 ] || [ "$(id -u)" = 0 ] || die "--system installs a service for the machine: run it as root"
  settings_dir=$(mkdir -p "$settings_dir" && cd "$settings_dir" && pwd)
fi
settings=$settings_dir/localcloud.ini
pidfile=$settings_dir/supervisor.pid
lockfile=$settings_dir/serving.lock # held by the supervisor and the cloud it runs
program_file=$settings_dir/program  # the cloud program the service runs
# The commands after a --system install find its unit by its settings.
[ "$settings_dir" != /etc/komeeting-cloud ] || unit=komeeting-cloud.service

# systemd is there when it runs as PID 1 (sd_booted's test); a user unit
# also needs the user's manager.
have_systemd() {
  [ -d /run/systemd/system ] || return 1
  [ "$(id -u)" = 0 ] || systemctl --user show-environment >/dev/null 2>&1
}
sysctl() { if [ "$(id -u)" = 0 ]; then systemctl "$@"; else systemctl --user "$@"; fi; }
under_unit() { have_systemd && sysctl cat "$unit" >/dev/null 2>&1; }

# A value of the settings file ("cloud.data" style key).
setting() {
  awk -F '=' -v want="$1" '
    /^[ \t]*\[/ { gsub(/[][ \t]/, ""); section = $0; next }
    NF >= 2 { key = $1; gsub(/[ \t]/, "", key); if (section "." key == want) { sub(/^[^=]*=[ \t]*/, ""); print; exit } }
  ' "$settings" 2>/dev/null
}

# The command line of a process, its arguments joined by blanks.
cmdline() { tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null; }

supervisor_pid() {
  local pid
  pid=$(cat "$pidfile" 2>/dev/null) || return 1
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 1
  # A pid used again by another program is not the supervisor.
  cmdline "$pid" | grep -qF -- "--supervise --settings $settings_dir " || return 1
  printf '%s\n' "$pid"
}

# Whether something holds the serving lock: the supervisor, or the cloud it
# started (which keeps it when the supervisor is killed).
serving() { [ -e "$lockfile" ] && ! flock -n "$lockfile" true 2>/dev/null; }

# The cloud of these settings, when it runs: the pid its port file names,
# if that process is the program with these settings.
cloud_pid() {
  local folder pid
  folder=$(setting cloud.data)
  [ -n "$folder" ] || return 1
  pid=$(sed -n 2p "$folder/localcloud.port" 2>/dev/null) || return 1
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 1
  cmdline "$pid" | grep -qF -- "--config $settings " || return 1
  printf '%s\n' "$pid"
}

# GET on the cloud's loopback listener (bash's own socket: no curl needed).
local_get() {
  local folder=$1 path=$2 port key
  port=$(head -n1 "$folder/localcloud.port" 2>/dev/null | cut -d' ' -f1) || return 1
  [ -n "$port" ] || return 1
  key=$(cat "$folder/localcloud.key" 2>/dev/null) || key=""
  exec 3<>"/dev/tcp/127.0.0.1/$port" || return 1
  printf 'GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Script-Key: %s\r\nConnection: close\r\n\r\n' "$path" "$key" >&3
  sed -e '1,/^\r$/d' <&3
  exec 3<&-
}

# The supervisor: runs the cloud and starts it again when it fails (an exit
# that is not 0, or a signal), as Restart=on-failure would; a stop ends both.
# It holds the serving lock and the cloud inherits it: a killed supervisor
# leaves a cloud that still holds it, so nobody starts a second beside it.
supervise() {
  local prog child="" rc backoff=1 started stopping=0
  exec 9>>"$lockfile"
  if ! flock -n 9; then
    say "$(date '+%F %T') another supervisor or its cloud serves these settings: not started"
    exit 1
  fi
  prog=$(cat "$program_file")
  trap 'stopping=1; [ -n "$child" ] && kill -TERM "$child" 2>/dev/null' TERM INT
  while :; do
    started=$(date +%s)
    "$prog" --config "$settings" </dev/null &
    child=$!
    rc=0
    wait "$child" || rc=$?
    # A stop interrupts the wait: wait again for the cloud's own end.
    while kill -0 "$child" 2>/dev/null; do rc=0; wait "$child" || rc=$?; done
    child=""
    if [ $stopping = 1 ]; then say "$(date '+%F %T') stopped"; break; fi
    if [ $rc = 0 ]; then say "$(date '+%F %T') the cloud ended by itself (status 0): not started again"; break; fi
    # A cloud that ran a while is started again at once, one that keeps
    # failing at once less and less often.
    if [ $(($(date +%s) - started)) -gt 60 ]; then backoff=1; fi
    say "$(date '+%F %T') the cloud ended with status $rc: starting it again in ${backoff} s"
    sleep "$backoff" 9>&- &
    wait $! || true
    [ $stopping = 1 ] && break
    backoff=$((backoff < 30 ? backoff * 2 : 30))
  done
  rm -f "$pidfile"
}

show_status() {
  [ -f "$settings" ] || { say "not set up: no $settings"; return 3; }
  local folder running=0 pid
  folder=$(setting cloud.data)
  if under_unit; then
    sysctl status --no-pager "$unit" || true
    sysctl is-active --quiet "$unit" && running=1
  elif pid=$(supervisor_pid); then
    say "running under the supervisor (pid $pid; its log: $settings_dir/supervisor.log)"
    running=1
  elif serving; then
    if pid=$(cloud_pid); then
      say "running WITHOUT its supervisor: the cloud (pid $pid) serves, but nothing starts it again if it fails (serve.sh --stop, then serve.sh again)"
    else
      say "the serving lock $lockfile is held, but no cloud of these settings answers for it"
    fi
    running=1
  else
    say "not running"
  fi
  if [ $running = 1 ] && [ -n "$folder" ]; then
    say "cloud: $(local_get "$folder" /_status || echo 'no answer')"
  fi
  [ $running = 1 ]
}

# Waits up to 10 s for the serving lock to be free.
lock_released() {
  local _
  for _ in $(seq 1 100); do serving || return 0; sleep 0.1; done
  return 1
}

stop_service() {
  local pid stopped=0
  if under_unit; then
    sysctl disable --now "$unit" && stopped=1
  fi
  if pid=$(supervisor_pid); then
    kill -TERM "$pid"
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then die "the supervisor (pid $pid) did not stop"; fi
    stopped=1
  fi
  # A cloud its supervisor left (killed) holds the lock alone.
  if serving && pid=$(cloud_pid); then
    kill -TERM "$pid" 2>/dev/null || true
    lock_released || { kill -KILL "$pid" 2>/dev/null || true; lock_released || true; }
    stopped=1
  fi
  if serving; then die "still serving: the lock $lockfile is held (fuser -v $lockfile names who holds it)"; fi
  if [ $stopped = 1 ]; then say "stopped"; else say "not running"; fi
}

# A running cloud's pid, whoever runs it.
any_cloud_pid() {
  local pid
  if under_unit && pid=$(sysctl show -p MainPID --value "$unit") && [ "${pid:-0}" != 0 ]; then
    printf '%s\n' "$pid"
  else
    cloud_pid
  fi
}

reload_certificate() {
  local pid
  pid=$(any_cloud_pid) || die "not running: nothing to reload"
  kill -HUP "$pid"
  say "asked the cloud (pid $pid) to read its certificate again; its log says whether it did"
}

# A consistent copy of the live store (SQLite's online backup), taken while
# meetings go on.
backup() {
  [ -f "$settings" ] || die "not set up: no $settings"
  local folder db
  folder=$(setting cloud.data)
  db=$folder/localcloud.db
  [ -f "$db" ] || die "no store at $db"
  case $file in *\'*|*\"*|*$'\n'*) die "a backup file name without quotes or line breaks, please" ;; esac
  [ ! -e "$file" ] || die "$file is there already: name a new file"
  (umask 077 && sqlite3 -readonly "$db" ".backup '$file'") || die "the backup failed"
  say "backed up $db to $file (schema version $(sqlite3 -readonly "$file" 'PRAGMA user_version;'))"
  say "the certificate's key (localcloud-key.pem in $folder, or --key) is not in it: keep it too, or clients must be pointed again"
}

# Puts a backup in place of the store of a stopped server.
restore() {
  local folder db version check
  folder=${data_given:-$(setting cloud.data)}
  [ -n "$folder" ] || die "which data folder? --data DIR (or the --settings of a server set up before)"
  db=$folder/localcloud.db
  [ -r "$file" ] || die "cannot read $file"
  if serving || { under_unit && sysctl is-active --quiet "$unit"; }; then die "the server runs: serve.sh --stop first"; fi
  check=$(sqlite3 -readonly "$file" 'PRAGMA integrity_check;' 2>&1) || die "$file is no store: $check"
  [ "$check" = ok ] || die "$file is damaged: $check"
  [ "$(sqlite3 -readonly "$file" "SELECT count(*) FROM sqlite_master WHERE name = 'docs';")" = 1 ] ||
    die "$file is no store of the cloud"
  version=$(sqlite3 -readonly "$file" 'PRAGMA user_version;')
  mkdir -p "$folder"
  (umask 077 && cp "$file" "$db.restoring") || die "cannot write $db"
  rm -f "$db-wal" "$db-shm"
  mv "$db.restoring" "$db"
  if [ "$settings_dir" = /etc/komeeting-cloud ]; then chown "$svc_user:$svc_user" "$db"; fi
  say "restored $file into $db (schema version $version); start the server: serve.sh ADDR:PORT --data $folder ..."
}

# The unit of a --system install: the service user, nothing of the host
# writable but its data folder, no capabilities (but the one to bind a
# port below 1024 when asked for one).
system_unit() {
  cat <<EOF
[Unit]
Description=Meeting cloud on $listen
Wants=network-online.target
After=network-online.target

[Service]
ExecStart=$libdir/localcloud --config $settings_dir/localcloud.ini
ExecReload=/bin/kill -HUP \$MAINPID
Restart=on-failure
RestartSec=2
User=$svc_user
Group=$svc_user
UMask=0077
NoNewPrivileges=yes
ProtectSystem=strict
ProtectHome=yes
PrivateTmp=yes
PrivateDevices=yes
DevicePolicy=closed
ReadWritePaths=$data
ProtectKernelTunables=yes
ProtectKernelModules=yes
ProtectKernelLogs=yes
ProtectControlGroups=yes
ProtectClock=yes
ProtectHostname=yes
ProtectProc=invisible
RestrictNamespaces=yes
RestrictRealtime=yes
RestrictSUIDSGID=yes
LockPersonality=yes
MemoryDenyWriteExecute=yes
RemoveIPC=yes
KeyringMode=private
RestrictAddressFamilies=AF_INET AF_INET6 AF_UNIX AF_NETLINK
SystemCallArchitectures=native
SystemCallFilter=@system-service
SystemCallErrorNumber=EPERM
EOF
  if [ "$port" -lt 1024 ]; then
    printf 'CapabilityBoundingSet=CAP_NET_BIND_SERVICE\nAmbientCapabilities=CAP_NET_BIND_SERVICE\n'
  else
    printf 'CapabilityBoundingSet=\nAmbientCapabilities=\nPrivateUsers=yes\n'
  fi
  printf '\n[Install]\nWantedBy=multi-user.target\n'
}

parse_listen() {
  [ -n "$listen" ] || die "which address and port? scripts/serve.sh ADDR:PORT (serve.sh --help)"
  case $listen in
    \[*\]:[0-9]*) host=${listen%:*} ;;
    *:[0-9]*) host=${listen%:*} ;;
    *) die "ADDR:PORT, not $listen" ;;
  esac
  port=${listen##*:}
  [[ $port =~ ^[0-9]{1,5}$ ]] && [ "$port" -ge 1 ] && [ "$port" -le 65535 ] || die "a port is 1 to 65535, not $port"
  case $host in
    0.0.0.0|\[::\]|'')
      [ -n "$public" ] || die "listening on every address ($host) needs --public-address: the address clients reach, which the SFU gives out" ;;
    127.*|\[::1\]|localhost) die "$host is this computer's loopback: other computers cannot reach it" ;;
  esac
  if [ -n "$public" ]; then
    [[ $public =~ ^[0-9]{1,3}(\.[0-9]{1,3}){3}$ ]] || die "--public-address is an IPv4 address (the SFU's 1:1 NAT mapping), not $public"
    case $public in 127.*|0.*) die "--public-address $public is no address other computers reach" ;; esac
  fi
  reach=${public:-$host}
}

case $mode in
  status) show_status; exit $? ;;
  stop) stop_service; exit 0 ;;
  supervise) supervise; exit 0 ;;
  reload) reload_certificate; exit 0 ;;
  backup) backup; exit 0 ;;
  restore) restore; exit 0 ;;
  print-unit) parse_listen; system_unit; exit 0 ;;
esac

# --- serve ----------------------------------------------------------------
parse_listen
[[ $ports =~ ^([0-9]+)-([0-9]+)$ ]] || die "--media-ports needs LOW-HIGH, not $ports"
[ "${BASH_REMATCH[1]}" -le "${BASH_REMATCH[2]}" ] || die "--media-ports runs from low to high, not $ports"
[ -z "$sms" ] || [ -x "$sms" ] || die "--sms-command $sms is no program this user can run"
case $sms in /*|'') ;; *) sms=$(cd "$(dirname "$sms")" && pwd)/$(basename "$sms") ;; esac
if [ -n "$cert$key" ]; then
  [ -n "$cert" ] && [ -n "$key" ] || die "--cert and --key go together"
  [ -r "$cert" ] && [ -r "$key" ] || die "cannot read $cert or $key"
  cert=$(cd "$(dirname "$cert")" && pwd)/$(basename "$cert")
  key=$(cd "$(dirname "$key")" && pwd)/$(basename "$key")
  [ "$(openssl x509 -in "$cert" -noout -pubkey 2>/dev/null)" = "$(openssl pkey -in "$key" -pubout 2>/dev/null)" ] ||
    die "$key is not the key of the certificate $cert"
fi

# One server for these settings: a second run while one serves would print
# settings nobody serves.
if ! under_unit && serving; then
  die "a cloud serves these settings already (serve.sh --status): serve.sh --stop first, then run this again"
fi

# What the cloud needs: the SFU and the runtime libraries (or the whole
# build when there is no program yet).
if [ -z "$program" ]; then
  program=${BUILD_DIR:-$root/build}/bin/localcloud
fi
if [ $install = 1 ]; then
  if [ -x "$program" ]; then
    "$root/scripts/install-deps.sh" --server
  else
    "$root/scripts/install-deps.sh"
    KM_BUILD_TARGETS=localcloud "$root/scripts/build.sh"
  fi
fi
[ -x "$program" ] || die "no cloud program at $program (build it: KM_BUILD_TARGETS=localcloud scripts/build.sh)"
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
command -v janus >/dev/null || say "warning: janus is not installed: meetings will have no sound or pictures"
if [ $system = 1 ]; then
  have_systemd || die "--system needs systemd as PID 1 (here PID 1 is $(cat /proc/1/comm 2>/dev/null || echo unknown)); without it run serve.sh as a user of its own"
fi

# A running service is stopped before its settings change.
stop_service >/dev/null

# Under a unit the journal keeps the cloud's lines; else its own rotated file.
if have_systemd; then log_target=auto; else log_target=file; fi
umask 077
mkdir -p "$data" && data=$(cd "$data" && pwd)
chmod 0700 "$data"
if [ $system = 1 ]; then
  # Root's own copies: the service never runs a file a user could replace.
  getent passwd "$svc_user" >/dev/null ||
    useradd --system --home-dir "$data" --no-create-home --shell /usr/sbin/nologin "$svc_user"
  install -d -m 0755 -o root -g root "$libdir"
  install -m 0755 -o root -g root "$program" "$libdir/localcloud"
  program=$libdir/localcloud
  # The service reads its settings (and certificate) there, and writes nothing.
  chown root:"$svc_user" "$settings_dir" && chmod 0750 "$settings_dir"
  if [ -n "$sms" ]; then
    install -m 0755 -o root -g root "$sms" "$libdir/sms-command"
    sms=$libdir/sms-command
  fi
  if [ -n "$cert" ]; then
    # A renewal writes these (then serve.sh --reload); the service reads them.
    install -d -m 0750 -o root -g "$svc_user" "$settings_dir/tls"
    install -m 0644 -o root -g "$svc_user" "$cert" "$settings_dir/tls/cert.pem"
    install -m 0640 -o root -g "$svc_user" "$key" "$settings_dir/tls/key.pem"
    cert=$settings_dir/tls/cert.pem key=$settings_dir/tls/key.pem
  fi
  chown -R "$svc_user:$svc_user" "$data"
fi
printf '%s\n' "$program" >"$program_file"
{
  say "; Written by scripts/serve.sh; the cloud reads it at start (localcloud --help)."
  say "[cloud]"
  say "data = $data"
  say "listen = $listen"
  say "; A meeting planned for the afternoon still finds the server."
  say "idle_exit = 0"
  if [ -n "$cert" ]; then say "cert = $cert"; say "key = $key"; fi
  # Links the cloud gives out name the address clients reach.
  [ -z "$public" ] || say "public_url = https://$public:$port"
  say ""
  say "[media]"
  say "ports = $ports"
  [ -z "$public" ] || say "public_address = $public"
  say ""
  say "[sms]"
  say "command = $sms"
  say ""
  say "[log]"
  say "target = $log_target"
} >"$settings.tmp"
mv "$settings.tmp" "$settings"
if [ $system = 1 ]; then chgrp "$svc_user" "$settings" && chmod 0640 "$settings"; fi
# The port file of a cloud gone is not taken for the new one's.
rm -f "$data/localcloud.port"

linger=""
if have_systemd; then
  if [ $system = 1 ]; then
    unit_dir=/etc/systemd/system
    system_unit >"$unit_dir/$unit"
    chmod 0644 "$unit_dir/$unit"
  else
    if [ "$(id -u)" = 0 ]; then
      unit_dir=/etc/systemd/system wanted=multi-user.target
      say "note: this unit runs as root from $program; serve.sh --system installs a service user's hardened one"
    else
      unit_dir=${XDG_CONFIG_HOME:-$HOME/.config}/systemd/user wanted=default.target
    fi
    mkdir -p "$unit_dir"
    {
      say "[Unit]"
      say "Description=Meeting cloud on $listen"
      say "Wants=network-online.target"
      say "After=network-online.target"
      say ""
      say "[Service]"
      say "ExecStart=\"$program\" --config \"$settings\""
      say "ExecReload=/bin/kill -HUP \$MAINPID"
      say "Restart=on-failure"
      say "RestartSec=2"
      say "UMask=0077"
      say ""
      say "[Install]"
      say "WantedBy=$wanted"
    } >"$unit_dir/$unit"
  fi
  sysctl daemon-reload
  sysctl enable --now "$unit"
  # A user's manager ends at logout and starts at login, unless the user
  # lingers.
  if [ "$(id -u)" != 0 ]; then
    if loginctl --no-ask-password enable-linger "$(id -un)" 2>/dev/null &&
       [ "$(loginctl show-user "$(id -un)" -p Linger --value 2>/dev/null)" = yes ]; then
      linger="lingering is on for $(id -un): the service starts at boot and goes on after logout"
    else
      linger="NOTE: lingering could not be turned on: the service ends when $(id -un) logs out and starts only at login (as root: loginctl enable-linger $(id -un); or serve.sh --system)"
    fi
  fi
  how="a systemd $( [ "$(id -u)" = 0 ] && echo system || echo user ) service ($unit_dir/$unit; log: journalctl $( [ "$(id -u)" = 0 ] || echo '--user ')-u $unit)"
else
  # Nothing would start it again: the supervisor does, detached from this shell.
  setsid "$self" --supervise --settings "$settings_dir" </dev/null >>"$settings_dir/supervisor.log" 2>&1 &
  printf '%s\n' "$!" >"$pidfile"
  how="no systemd runs here (PID 1 is $(cat /proc/1/comm 2>/dev/null || echo unknown)): under this script's supervisor, pid $(cat "$pidfile") (it starts the cloud again when it fails; it does not start at boot; log: $data/localcloud.log)"
fi

# The certificate is made on the first start: wait for the cloud to answer.
pin=""
for _ in $(seq 1 300); do
  if [ -s "$data/localcloud.keypin" ] && local_get "$data" /_health 2>/dev/null | grep -q '"code":0'; then
    pin=$(head -n1 "$data/localcloud.keypin")
    break
  fi
  sleep 0.1
done
[ -n "$pin" ] || die "the cloud did not come up: see ${how#*log: }"
served=$(local_get "$data" /_status 2>/dev/null | grep -o '"media_ports":"[^"]*"' || true)
[ "$served" = "\"media_ports\":\"$ports\"" ] || die "the cloud that answers serves ${served:-no media ports}, not $ports"

say "serving: $how"
[ -z "$linger" ] || say "$linger"
say "settings: $settings (data: $data, 0700)"
say "must be reachable from the clients (this script opens nothing):"
say "  tcp $port on $reach"
say "  udp $ports on $reach"
if [ -n "$public" ]; then
  say "behind NAT: forward tcp $port and udp $ports of $public to this host, each to the same port"
fi
say "on each client computer:"
say "  scripts/use-server.sh https://$reach:$port $pin"
say "or in its user_data/sys_cfg.ini:"
say "  [system] AppEnv=2"
say "  [cloud] env2_url=https://$reach:$port  env2_fingerprint=$pin"
say "the pin is the certificate's key: a renewed certificate with the same key keeps every client (serve.sh --reload after it)"
if [ -n "$cert" ]; then
  say "  or clients trust its CA: scripts/use-server.sh https://$reach:$port --ca CA.pem"
fi
