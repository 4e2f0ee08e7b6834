#!/usr/bin/env bash
# Installs the Debian 12 packages the program, its tests and its benchmarks
# need, when missing. A user who is not root needs sudo (and the right to use
# it for apt-get); root needs nothing more.
set -euo pipefail
pkgs=(
  # The build.
  build-essential cmake ninja-build pkg-config
  # The program: the toolkit and its browser engine (with its helper
  # process), the toolkit's Japanese texts, the keyring, the X keyboard map.
  qt6-base-dev qt6-declarative-dev qt6-webengine-dev libqt6webenginecore6-bin qt6-multimedia-dev qtkeychain-qt6-dev qt6-translations-l10n libxcb1-dev
  libgl-dev libcurl4-openssl-dev zlib1g-dev libisal-dev libjpeg-dev libcrypt-dev
  libxml2-dev libpcre2-dev libgumbo-dev libuchardet-dev
  # The busy animation's AVI clips.
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  # Secure connections, the fonts the skins name, emoji in posts.
  ca-certificates fonts-ipafont-gothic fonts-mona fonts-noto-color-emoji fontconfig
  # The tests and benchmarks; the local test server (cpp-httplib, built with
  # its TLS support, so OpenSSL's headers).
  libgtest-dev libbenchmark-dev libcpp-httplib-dev libssl-dev
  # The window-manager group of tests (tests/wm): its own X session manager
  # (libSM), the private X server, the window manager and the X tools it asks.
  libsm-dev xvfb openbox x11-utils x11-xkb-utils x11-apps xdotool
  # The benchmarks: the curl command beside the fetch, python3 for the
  # generated threads, X11 and its shared-memory extension (libXext) for
  # the screen watch of bench/peer-compare.sh and bench/engine-floor.sh.
  curl python3 libx11-dev libxext-dev
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null; then
      echo "scripts/deps.sh: these packages are missing: ${missing[*]}" >&2
      echo "scripts/deps.sh: installing them needs root: run this as root, or install sudo and a right to use it" >&2
      exit 1
    fi
    sudo_cmd=(sudo)
  fi
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
