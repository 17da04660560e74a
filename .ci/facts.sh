# The machine facts of .ci/skips.list, sourced by .ci/run (and by its own
# test).
#
# ci_fact <fact> <stage key> <reason>: status 0 when the fact holds here (a
# test that skipped for it could have run), saying what holds; non-zero,
# saying what is missing, when it does not. A fact it does not know holds:
# a skip nobody can judge is a test CI did not run.

ci_fact_netns_tools=(ip tc nft vde_switch wirefilter)

ci_gst_plugin() { # <element>: the plug-in file that brings it
  case $1 in
    webrtcbin) echo libgstwebrtc.so ;;
    nicesrc | nicesink) echo libgstnice.so ;;
    dtlssrtpenc | dtlssrtpdec) echo libgstdtls.so ;;
    srtpenc | srtpdec) echo libgstsrtp.so ;;
    rtpbin | rtprtxsend | rtprtxreceive) echo libgstrtpmanager.so ;;
    rtpvp8pay | rtpvp8depay | rtpopuspay | rtpopusdepay) echo libgstrtp.so ;;
    appsrc | appsink) echo libgstapp.so ;;
    *) return 1 ;;
  esac
}

ci_gst_has() { # <plug-in file>
  local dir
  for dir in /usr/lib/*/gstreamer-1.0 /usr/lib/gstreamer-1.0; do
    [ -f "$dir/$1" ] && return 0
  done
  return 1
}

ci_is_root() { [ "$(id -u)" = 0 ]; }

ci_fact() {
  local fact=$1 stage=$2 reason=$3 tool missing=() element plugin dir f
  case $fact in
    always) echo "nothing lets it skip" ;;
    -) echo "it may skip anywhere"; return 1 ;;
    root) ci_is_root && echo "root" || { echo "not root"; return 1; } ;;
    not-root) ci_is_root && { echo "root"; return 1; } || echo "not root" ;;
    netns)
      ci_is_root || { echo "not root"; return 1; }
      for tool in "${ci_fact_netns_tools[@]}"; do command -v "$tool" >/dev/null || missing+=("$tool"); done
      [ ${#missing[@]} -eq 0 ] && echo "root, with ${ci_fact_netns_tools[*]} installed" ||
        { echo "missing ${missing[*]}"; return 1; } ;;
    systemd)
      ci_is_root && [ -d /run/systemd/system ] && echo "root, with systemd as PID 1" ||
        { echo "no systemd runs as PID 1 ($(cat /proc/1/comm 2>/dev/null))"; return 1; } ;;
    second-user)
      ci_is_root && [ -x /usr/bin/setpriv ] && echo "root, with setpriv" || { echo "not root or no setpriv"; return 1; } ;;
    gst)
      element=${reason#GStreamer lacks }
      element=${element%% *}
      plugin=$(ci_gst_plugin "$element") || { echo "no plug-in known for the element $element"; return 0; }
      ci_gst_has "$plugin" && echo "GStreamer has $element ($plugin)" || { echo "no $plugin"; return 1; } ;;
    ice)
      dir=${reason#no ICE plug-in at }
      dir=${dir% to leave out}
      [ -f "$dir/libgstnice.so" ] && echo "$dir/libgstnice.so is there" || { echo "no $dir/libgstnice.so"; return 1; } ;;
    janus) command -v janus >/dev/null && echo "janus installed" || { echo "no janus"; return 1; } ;;
    janus-videoroom)
      command -v janus >/dev/null || { echo "no janus"; return 1; }
      for f in /usr/lib/*/janus/plugins/libjanus_videoroom.so /usr/lib/janus/plugins/libjanus_videoroom.so; do
        [ -f "$f" ] && { echo "janus with $f"; return 0; }
      done
      echo "janus without its VideoRoom plugin"; return 1 ;;
    espeak) command -v espeak-ng >/dev/null && echo "espeak-ng installed" || { echo "no espeak-ng"; return 1; } ;;
    pulseaudio)
      [ -x /usr/bin/pulseaudio ] && [ -x /usr/bin/pactl ] && echo "pulseaudio and pactl installed" ||
        { echo "no pulseaudio or pactl"; return 1; } ;;
    7zip)
      [ -x /usr/bin/7zz ] || [ -x /usr/bin/7z ] && echo "a 7-Zip command line installed" || { echo "no 7-Zip"; return 1; } ;;
    lldb) command -v lldb >/dev/null && echo "lldb installed" || { echo "no lldb"; return 1; } ;;
    systemd-analyze)
      command -v systemd-analyze >/dev/null && echo "systemd-analyze installed" || { echo "no systemd-analyze"; return 1; } ;;
    xorg)
      command -v Xorg >/dev/null && ls /usr/lib/xorg/modules/drivers/dummy_drv.so >/dev/null 2>&1 &&
        echo "Xorg with its dummy driver installed" || { echo "no Xorg with its dummy driver"; return 1; } ;;
    xvfb) command -v Xvfb >/dev/null && echo "Xvfb installed" || { echo "no Xvfb"; return 1; } ;;
    not-tsan) [ "$stage" != tsan ] && echo "not a ThreadSanitizer stage" || { echo "a ThreadSanitizer stage"; return 1; } ;;
    not-asan) [ "$stage" != asan ] && echo "not an AddressSanitizer stage" || { echo "an AddressSanitizer stage"; return 1; } ;;
    whole) [ "$stage" = whole ] && echo "each program runs whole" || { echo "one test a process"; return 1; } ;;
    no-devices)
      [ ! -e /sys/class/video4linux ] && [ ! -e /dev/snd ] && echo "no camera or sound device here" ||
        { echo "a camera or sound device here"; return 1; } ;;
    immutable)
      ci_is_root && command -v chattr >/dev/null || { echo "not root or no chattr"; return 1; }
      f=$(mktemp) || { echo "no temporary file"; return 1; }
      if chattr +i "$f" 2>/dev/null; then
        chattr -i "$f"
        rm -f "$f"
        echo "root, and ${TMPDIR:-/tmp} keeps a file from removal"
      else
        rm -f "$f"
        echo "${TMPDIR:-/tmp} cannot keep a file from removal"
        return 1
      fi ;;
    *) echo "no check for the fact $fact" ;;
  esac
}
