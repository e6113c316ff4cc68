#!/usr/bin/env bash
# Installs the Debian 12 packages a command needs, those not yet there:
#   scripts/install-deps.sh [build|demo|tests]
#   build   what the programs build with (scripts/build.sh);
#   demo    that, and what the demo, demo-source.sh and screenshots.sh run:
#           the test network, the music generator, the players' decoder,
#           a private X server and its screenshot tools;
#   tests   (the default) all of that, and every tool the tests and benches
#           use: packet capture, media servers, load and stress tools, a
#           debugger, tag writers (scripts/test.sh, .ci/run).
# Does nothing slow when everything is already there.
set -euo pipefail

build=(
  g++ cmake make ninja-build ccache pkg-config git
  qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite libqt5svg5-dev libxcb1-dev
  libtag1-dev zlib1g-dev libssl-dev libsqlite3-dev
  fonts-liberation2 fontconfig
)
demo=(
  python3 python3-mutagen ffmpeg iproute2 util-linux curl
  xvfb x11-utils imagemagick
)
tests=(
  openssl sqlite3 sqlite3-tools
  eyed3 flac atomicparsley lame vorbis-tools
  tshark libxml2-utils minidlna rygel wrk slowhttptest sox
  dbus-daemon gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  stress-ng gdb gupnp-tools
)
case "${1:-tests}" in
  build) packages=("${build[@]}") ;;
  demo) packages=("${build[@]}" "${demo[@]}") ;;
  tests) packages=("${build[@]}" "${demo[@]}" "${tests[@]}") ;;
  *) echo "usage: $0 [build|demo|tests]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: missing packages: ${missing[*]} (run as root to install them)" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# tshark's package asks whether non-root users may capture; answer in advance
# so the install never waits for a terminal.
echo "wireshark-common wireshark-common/install-setuid boolean false" | debconf-set-selections
# Media servers installed for the tests must not start as system services:
# they would announce themselves on the machine's real network.
policy=/usr/sbin/policy-rc.d
made_policy=0
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' > "$policy"
  chmod +x "$policy"
  made_policy=1
fi
trap '[ "$made_policy" = 1 ] && rm -f "$policy"' EXIT
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
if command -v systemctl >/dev/null && [ -d /run/systemd/system ]; then
  systemctl disable --now minidlna.service >/dev/null 2>&1 || true
fi
