#!/usr/bin/env bash
# Installs what is missing, builds the program and starts its window. Arguments are passed on.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target sail-courier sail-courier-cli
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "没有可用的图形桌面。可改用命令行版本：./build/default/app/cli/sail-courier-cli --help" >&2
  exit 1
fi
exec ./build/default/app/qt/sail-courier "$@"
