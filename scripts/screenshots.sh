#!/usr/bin/env bash
# Renders the main window offscreen in its idle, hosting and transfer states into docs/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default --target sail_screenshots
mkdir -p docs
QT_QPA_PLATFORM=offscreen ./build/default/app/qt/sail_screenshots docs
