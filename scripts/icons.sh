#!/usr/bin/env bash
# Redraws the program icon (PNG at every size and the .ico) into app/qt/icons/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target sail_make_icons
QT_QPA_PLATFORM=offscreen ./build/default/app/qt/sail_make_icons app/qt/icons
