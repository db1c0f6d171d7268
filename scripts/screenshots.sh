#!/usr/bin/env bash
# Renders the main window into docs/: the Qt window offscreen in its idle, hosting and transfer
# states and with a key typed by hand, right and with a slip, and the Windows window under Wine on
# a virtual X server in its idle state, as a host that the firewall keeps guests out of (staged:
# nothing listens), asking about a batch that its save folder cannot take, and with the same
# typed keys.
#
# A further Windows picture is one more `windows_picture` line: the PNG, the text to wait for and,
# for a state that takes a peer, the name of a scenario_* function of tests/win32_window_test.sh,
# which drives the window there with this build's command line as its peer.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target sail_screenshots
mkdir -p docs
QT_QPA_PLATFORM=offscreen ./build/default/app/qt/sail_screenshots docs

bash scripts/openssl-windows.sh >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows --target sail-courier win32_probe win32_staged_window \
  win32_attention_test win32_drop_test
cmake --build --preset default --target sail-courier-cli

# windows_picture PNG [TEXT [SCENARIO]] renders the window (WINDOW, the program by default).
windows_picture() {
  bash tests/win32_window_test.sh "${WINDOW:-build/windows/app/win32/sail-courier.exe}" \
    build/windows/tests/win32_probe.exe build/default/app/cli/sail-courier-cli "$@"
}
windows_picture docs/window-windows.png
WINDOW=build/windows/tests/win32_staged_window.exe windows_picture docs/window-windows-firewall.png \
  "对方无法连接本机：Windows 防火墙在公用网络（192.168.137.1）上没有允许帆影速递的规则。"
windows_picture docs/window-windows-read-only.png "已连接" read_only_folder
windows_picture docs/window-windows-unreadable-source.png "已连接" unreadable_source
windows_picture docs/window-windows-key.png "未连接" key_typed
windows_picture docs/window-windows-key-error.png "未连接" key_slip
