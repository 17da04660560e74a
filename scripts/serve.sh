#!/usr/bin/env bash
# Serves meetings to other computers from this one: installs what the cloud
# needs, writes its settings, and runs it as a service (systemd: a system
# unit as root, else a user unit; without systemd, a small supervisor of
# this script's own that starts it again when it fails).
#
#   scripts/serve.sh ADDR:PORT [--media-ports LOW-HIGH] [--data DIR] [--sms-command PROG]
#   scripts/serve.sh --status
#   scripts/serve.sh --stop
#
# Also: --settings DIR (where the settings file lives; the same for --status
# and --stop), --program FILE (the built cloud program), --no-install.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
self="$root/scripts/$(basename "$0")"
unit=localcloud.service

say() { printf '%s\n' "$*"; }
die() { printf 'serve.sh: %s\n' "$*" >&2; exit 2; }

if [ "$(id -u)" = 0 ]; then
  settings_dir=/etc/localcloud
  data=/var/lib/localcloud
else
  settings_dir=${XDG_CONFIG_HOME:-$HOME/.config}/localcloud
  data=${XDG_DATA_HOME:-$HOME/.local/share}/localcloud-server
fi
mode=serve listen="" ports="20000-40000" sms="" program="" install=1
while [ $# -gt 0 ]; do
  case "$1" in
    --stop) mode=stop ;;
    --status) mode=status ;;
    --supervise) mode=supervise ;;
    --media-ports) ports=${2:?--media-ports needs LOW-HIGH}; shift ;;
    --data) data=${2:?--data needs a folder}; shift ;;
    --sms-command) sms=${2:?--sms-command needs a program}; shift ;;
    --settings) settings_dir=${2:?--settings needs a folder}; shift ;;
    --program) program=${2:?--program needs the cloud program}; shift ;;
    --no-install) install=0 ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) die "unknown option $1" ;;
    *) [ -z "$listen" ] || die "one ADDR:PORT only"; listen=$1 ;;
  esac
  shift
done
settings_dir=$(mkdir -p "$settings_dir" && cd "$settings_dir" && pwd)
settings=$settings_dir/localcloud.ini
pidfile=$settings_dir/supervisor.pid
program_file=$settings_dir/program # the cloud program the service runs

# systemd is there when it runs as PID 1 (sd_booted's test); a user unit
# also needs the user's manager.
have_systemd() {
  [ -d /run/systemd/system ] || return 1
  [ "$(id -u)" = 0 ] || systemctl --user show-environment >/dev/null 2>&1
}
sysctl() { if [ "$(id -u)" = 0 ]; then systemctl "$@"; else systemctl --user "$@"; fi; }

# A value of the settings file ("cloud.data" style key).
setting() {
  awk -F '=' -v want="$1" '
    /^[ \t]*\[/ { gsub(/[][ \t]/, ""); section = $0; next }
    NF >= 2 { key = $1; gsub(/[ \t]/, "", key); if (section "." key == want) { sub(/^[^=]*=[ \t]*/, ""); print; exit } }
  ' "$settings" 2>/dev/null
}

supervisor_pid() {
  local pid
  pid=$(cat "$pidfile" 2>/dev/null) || return 1
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && printf '%s\n' "$pid"
}

# GET on the cloud's loopback listener (bash's own socket: no curl needed).
local_get() {
  local folder=$1 path=$2 port key
  port=$(head -n1 "$folder/localcloud.port" 2>/dev/null) || return 1
  key=$(cat "$folder/localcloud.key" 2>/dev/null) || key=""
  exec 3<>"/dev/tcp/127.0.0.1/$port" || return 1
  printf 'GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Script-Key: %s\r\nConnection: close\r\n\r\n' "$path" "$key" >&3
  sed -e '1,/^\r$/d' <&3
  exec 3<&-
}

# The supervisor: runs the cloud and starts it again when it fails (an exit
# that is not 0, or a signal), as Restart=on-failure would; a stop ends both.
supervise() {
  local prog child="" rc backoff=1 started stopping=0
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
    sleep "$backoff" & wait $! || true
    [ $stopping = 1 ] && break
    backoff=$((backoff < 30 ? backoff * 2 : 30))
  done
  rm -f "$pidfile"
}

show_status() {
  [ -f "$settings" ] || { say "not set up: no $settings"; return 3; }
  local folder running=0
  folder=$(setting cloud.data)
  if have_systemd && sysctl cat "$unit" >/dev/null 2>&1; then
    sysctl status --no-pager "$unit" || true
    sysctl is-active --quiet "$unit" && running=1
  elif pid=$(supervisor_pid); then
    say "running under the supervisor (pid $pid; its log: $settings_dir/supervisor.log)"
    running=1
  else
    say "not running"
  fi
  if [ $running = 1 ] && [ -n "$folder" ]; then
    say "cloud: $(local_get "$folder" /_status || echo 'no answer')"
  fi
  [ $running = 1 ]
}

stop_service() {
  local pid stopped=0
  if have_systemd && sysctl cat "$unit" >/dev/null 2>&1; then
    sysctl disable --now "$unit" && stopped=1
  fi
  if pid=$(supervisor_pid); then
    kill -TERM "$pid"
    for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then die "the supervisor (pid $pid) did not stop"; fi
    stopped=1
  fi
  if [ $stopped = 1 ]; then say "stopped"; else say "not running"; fi
}

case $mode in
  status) show_status; exit $? ;;
  stop) stop_service; exit 0 ;;
  supervise) supervise; exit 0 ;;
esac

# --- serve ----------------------------------------------------------------
[ -n "$listen" ] || die "which address and port? scripts/serve.sh ADDR:PORT (serve.sh --help)"
case $listen in
  \[*\]:[0-9]*) host=${listen%:*} ;;
  *:[0-9]*) host=${listen%:*} ;;
  *) die "ADDR:PORT, not $listen" ;;
esac
port=${listen##*:}
case $host in
  0.0.0.0|\[::\]|'') die "name the address clients reach ($host listens everywhere; the SFU needs the one address)" ;;
  127.*|\[::1\]|localhost) die "$host is this computer's loopback: other computers cannot reach it" ;;
esac
[[ $ports =~ ^([0-9]+)-([0-9]+)$ ]] || die "--media-ports needs LOW-HIGH, not $ports"
[ "${BASH_REMATCH[1]}" -le "${BASH_REMATCH[2]}" ] || die "--media-ports runs from low to high, not $ports"
[ -z "$sms" ] || [ -x "$sms" ] || die "--sms-command $sms is no program this user can run"
case $sms in /*|'') ;; *) sms=$(cd "$(dirname "$sms")" && pwd)/$(basename "$sms") ;; esac
mkdir -p "$data" && data=$(cd "$data" && pwd)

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

# A running service is stopped before its settings change.
stop_service >/dev/null

# Under a unit the journal keeps the cloud's lines; else its own rotated file.
if have_systemd; then log_target=auto; else log_target=file; fi
umask 077
chmod 0700 "$data"
printf '%s\n' "$program" >"$program_file"
cat >"$settings.tmp" <<EOF
; Written by scripts/serve.sh; the cloud reads it at start (localcloud --help).
[cloud]
data = $data
listen = $listen
; A meeting planned for the afternoon still finds the server.
idle_exit = 0

[media]
ports = $ports

[sms]
command = $sms

[log]
target = $log_target
EOF
mv "$settings.tmp" "$settings"

if have_systemd; then
  if [ "$(id -u)" = 0 ]; then
    unit_dir=/etc/systemd/system wanted=multi-user.target
  else
    unit_dir=${XDG_CONFIG_HOME:-$HOME/.config}/systemd/user wanted=default.target
  fi
  mkdir -p "$unit_dir"
  cat >"$unit_dir/$unit" <<EOF
[Unit]
Description=Meeting cloud on $listen
Wants=network-online.target
After=network-online.target

[Service]
ExecStart="$program" --config "$settings"
Restart=on-failure
RestartSec=2
UMask=0077

[Install]
WantedBy=$wanted
EOF
  sysctl daemon-reload
  sysctl enable --now "$unit"
  how="a systemd $( [ "$(id -u)" = 0 ] && echo system || echo user ) service ($unit_dir/$unit; log: journalctl $( [ "$(id -u)" = 0 ] || echo '--user ')-u $unit)"
else
  # Nothing would start it again: the supervisor does, detached from this shell.
  setsid "$self" --supervise --settings "$settings_dir" </dev/null >>"$settings_dir/supervisor.log" 2>&1 &
  printf '%s\n' "$!" >"$pidfile"
  how="no systemd runs here (PID 1 is $(cat /proc/1/comm 2>/dev/null || echo unknown)): under this script's supervisor, pid $(cat "$pidfile") (it starts the cloud again when it fails; it does not start at boot; log: $data/localcloud.log)"
fi

# The certificate is made on the first start: wait for the cloud to answer.
fingerprint=""
for _ in $(seq 1 300); do
  if [ -s "$data/localcloud.fingerprint" ] && local_get "$data" /_health 2>/dev/null | grep -q '"code":0'; then
    fingerprint=$(head -n1 "$data/localcloud.fingerprint")
    break
  fi
  sleep 0.1
done
[ -n "$fingerprint" ] || die "the cloud did not come up: see ${how#*log: }"

say "serving: $how"
say "settings: $settings (data: $data, 0700)"
say "must be reachable from the clients (this script opens nothing):"
say "  tcp $port on $host"
say "  udp $ports on $host"
say "on each client computer:"
say "  scripts/use-server.sh https://$listen $fingerprint"
say "or in its user_data/sys_cfg.ini:"
say "  [system] AppEnv=2"
say "  [cloud] env2_url=https://$listen  env2_fingerprint=$fingerprint"
