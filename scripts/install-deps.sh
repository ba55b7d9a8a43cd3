#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: packages already present are left alone.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  nlohmann-json3-dev libicu-dev libturbojpeg0-dev libcairo2-dev fonts-dejavu-core
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  python3
)
# The MCP clients' test runs on Node (Debian's is recent enough for the SDK).
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)
if [ "${BRIVANE_LINUX_DEPS:-1}" = 1 ]; then
  packages+=(
    libatspi2.0-dev libglib2.0-dev libx11-dev libx11-xcb-dev libxtst-dev libxcomposite-dev libxext-dev libxres-dev libpixman-1-dev libdbus-1-dev
    xvfb xauth dbus dbus-x11 at-spi2-core openbox gtk-3-examples libgtk-3-dev x11-utils x11-xkb-utils imagemagick
    mousepad featherpad gnome-text-editor chromium firefox-esr python3-pyatspi gnome-calculator evince
    openjdk-17-jdk-headless openjdk-17-jre libatk-wrapper-java-jni
    libreoffice-writer libreoffice-calc libreoffice-gtk3 gimp vlc thunar xfce4-terminal libgail-common libatk-adaptor
    libgtk2.0-dev
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Chromium refuses to start as root without --no-sandbox, and test machines
# run as root: Debian's launcher reads extra switches from /etc/chromium.d.
if [ "${BRIVANE_LINUX_DEPS:-1}" = 1 ] && [ "$(id -u)" -eq 0 ] && [ -d /etc/chromium.d ] &&
   [ ! -f /etc/chromium.d/brivane-root-sandbox ]; then
  echo 'export CHROMIUM_FLAGS="$CHROMIUM_FLAGS --no-sandbox"' > /etc/chromium.d/brivane-root-sandbox
fi

# The MCP clients' test: the official SDK and the Inspector, pinned by the lock file.
mcp_dir="$(cd "$(dirname "$0")/.." && pwd)/tests/mcp"
if [ "${BRIVANE_NODE_DEPS:-1}" = 1 ] && command -v npm >/dev/null; then
  if [ ! -d "$mcp_dir/node_modules" ] || [ "$mcp_dir/package-lock.json" -nt "$mcp_dir/node_modules" ]; then
    (cd "$mcp_dir" && npm ci --no-audit --no-fund --ignore-scripts >/dev/null)
  fi
fi
