#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need.
# Does nothing slow when everything is already there.
set -euo pipefail

packages=(
  g++ cmake make ninja-build ccache pkg-config git
  qtbase5-dev qtbase5-dev-tools libqt5sql5-sqlite libqt5svg5-dev libxcb1-dev
  libtag1-dev zlib1g-dev libssl-dev
  python3 iproute2 curl openssl
  sqlite3 sqlite3-tools libsqlite3-dev
  imagemagick fonts-liberation2 fontconfig
  ffmpeg eyed3 flac atomicparsley python3-mutagen lame vorbis-tools
  tshark libxml2-utils minidlna rygel wrk slowhttptest sox
  dbus-daemon gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  stress-ng xvfb x11-utils util-linux gdb
  gupnp-tools
)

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
