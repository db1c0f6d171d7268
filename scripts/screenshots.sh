#!/usr/bin/env bash
# Renders the main window into docs/: the Qt window offscreen in its idle, hosting and transfer
# states, and the Windows window under Wine on a virtual X server in its idle state and as a host
# that the firewall keeps guests out of (staged: nothing listens).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target sail_screenshots
mkdir -p docs
QT_QPA_PLATFORM=offscreen ./build/default/app/qt/sail_screenshots docs

bash scripts/openssl-windows.sh >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows --target sail-courier win32_probe win32_staged_window
bash tests/win32_window_test.sh build/windows/app/win32/sail-courier.exe \
  build/windows/tests/win32_probe.exe none docs/window-windows.png
bash tests/win32_window_test.sh build/windows/tests/win32_staged_window.exe \
  build/windows/tests/win32_probe.exe none docs/window-windows-firewall.png \
  "对方无法连接本机：Windows 防火墙在公用网络（192.168.137.1）上没有允许帆影速递的规则。"
