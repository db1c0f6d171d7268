#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need; only what is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config clang-format
  libssl-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-translations-l10n libgl-dev fonts-noto-cjk
  iproute2 openssl
  # BlueZ's service records over the system bus, and a private bus for their tests
  libsystemd-dev dbus-daemon
  # the Windows build and its tests
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  googletest wine wine64 dpkg-dev make perl
  # the fuzz targets: clang with its libFuzzer and sanitizer runtimes
  clang-16 libclang-rt-16-dev
  # the Windows window's test and screenshot: a virtual X server, window search, capture
  xvfb xdotool imagemagick
  # save folders on FAT32 and exFAT: the FUSE drivers and the tools that make the images
  fuse3 exfat-fuse fusefat dosfstools exfatprogs
  # the same cases on the kernel's own drivers (scripts/fat-kernel-test.sh)
  qemu-system-x86 busybox-static
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -o DPkg::Lock::Timeout=600
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi
