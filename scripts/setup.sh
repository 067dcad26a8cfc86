#!/usr/bin/env bash
# Installs everything the build and the tests need: Debian packages, then the page-script test
# packages from the lock file. Non-interactive and idempotent.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libbrotli-dev brotli libicu-dev libcurl4-openssl-dev libasio-dev
  libgtk-3-dev libx11-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev libgdk-pixbuf-2.0-dev
  libkeybinder-3.0-dev libayatana-appindicator3-dev
  xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick dbus dbus-x11 dbus-bin libglib2.0-bin
  dunst at-spi2-core libatspi2.0-dev python3 iproute2
  bubblewrap xdg-dbus-proxy
  curl
  zlib1g-dev dpkg-dev file desktop-file-utils appstream lintian
  clang-14 libclang-rt-14-dev
  chromium webkit2gtk-driver
  pulseaudio pulseaudio-utils gstreamer1.0-pulseaudio hunspell-en-us
)

# The machines come with Node.js and npm; Debian's are only a fallback.
command -v npm >/dev/null 2>&1 || PACKAGES+=(nodejs npm)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [ -f tests/scripts/package-lock.json ]; then
  (cd tests/scripts && npm ci --no-audit --no-fund --loglevel=error)
fi
