#!/usr/bin/env bash
# Installs every Debian package the build, the programs and the tests need;
# with --server only what a computer that serves meetings needs.
# Idempotent: when everything is present it only checks and exits.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache git
  # Qt 5.15
  qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite libqt5svg5-dev libqt5opengl5-dev
  qttools5-dev qttools5-dev-tools
  # libraries
  libjsoncpp-dev rapidjson-dev libcjson-dev libpcre2-dev
  libsqlite3-dev sqlite3 libsqlcipher-dev sqlcipher
  libssl-dev zlib1g-dev libminizip-dev libcurl4-openssl-dev
  libpoco-dev libboost-thread-dev libboost-system-dev librapidxml-dev
  libqrencode-dev libsdl2-dev libpulse-dev libxcb-randr0-dev libxcb1-dev libxcb-shm0-dev libxcb-xfixes0-dev libxcb-xtest0-dev libxcb-composite0-dev libxcb-xinerama0-dev
  # English speech recognised by the local cloud's speech service
  libpocketsphinx-dev pocketsphinx-en-us
  libavcodec-dev libavdevice-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev libopus-dev libvpx-dev
  # tests and benchmarks
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libxfixes-dev  # the end-to-end tests read the pointer's cursor
  clang libclang-rt-14-dev
  libwebrtc-audio-processing-dev libspeexdsp-dev espeak-ng sox
  lldb  # the crash dump tests open dumps with it
  # headless display, fonts, packer
  xvfb xauth libgl1-mesa-dri fonts-noto-cjk fonts-liberation2 7zip
  # a compositing manager the X11 layer tests start and stop
  xcompmgr
  # a two-monitor X server for the screen tests
  xserver-xorg-core xserver-xorg-video-dummy
  # the end-to-end test: widget trees over AT-SPI, X input through XTest
  libatspi2.0-dev at-spi2-core dbus libxdo-dev libxtst-dev
  # a window manager and a compositing manager on the share tests' displays
  openbox xcompmgr
  # a private sound server whose devices the hot-plug test adds and removes
  pulseaudio pulseaudio-utils libglib2.0-dev
  # delay and jitter between the network namespaces of the multi-host tests
  vde-switch vde-wirefilter iproute2
  # the SFU the local cloud starts beside itself, and WebRTC in the engine:
  # GStreamer's webrtcbin over libnice; nftables for the loss and blackouts
  # of the network-namespace tests
  janus
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-nice
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstreamer-plugins-bad1.0-dev
  libnice-dev libjson-glib-dev nftables
)

# What a server that runs the built cloud program needs (scripts/serve.sh):
# the SFU, the program's libraries and openssl for the fingerprint.
SERVER_PACKAGES=(
  janus openssl iproute2
  libpocofoundation80 libpoconet80 libpoconetssl80 libpococrypto80 libpocoutil80
  libjsoncpp25 libsqlite3-0 libssl3 libpocketsphinx3 pocketsphinx-en-us
)
if [ "${1:-}" = "--server" ]; then
  PACKAGES=("${SERVER_PACKAGES[@]}")
fi

# Debian's janus package starts a system-wide instance with its demonstration
# configuration (every plugin, HTTP on every address); the local cloud runs
# an instance of its own, so that one is stopped and kept off.
disable_system_janus() {
  if command -v systemctl >/dev/null 2>&1 && [ -d /run/systemd/system ] &&
     systemctl is-enabled janus.service >/dev/null 2>&1; then
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    $sudo systemctl disable --now janus.service
  fi
}

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  disable_system_janus
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
disable_system_janus
