#!/usr/bin/env bash
# Installs the Debian packages the program and its tests need, when missing.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-declarative-dev qt6-webengine-dev libqt6webenginecore6-bin qt6-multimedia-dev qtkeychain-qt6-dev qt6-translations-l10n libxcb1-dev libsm-dev
  libgl-dev libcurl4-openssl-dev libssl-dev zlib1g-dev libisal-dev libjpeg-dev libcrypt-dev
  libxml2-dev libpcre2-dev libgumbo-dev libuchardet-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  ca-certificates curl xvfb xauth fonts-ipafont-gothic fonts-mona fonts-noto-color-emoji fontconfig
  openbox x11-utils x11-xkb-utils x11-apps xdotool python3
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
