#!/usr/bin/env bash
# Builds the Linux program and its Debian package (build/default/sail-courier_*.deb), which
# installs the window, the command line, the icons and the desktop entry.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default --target sail-courier sail-courier-cli
cd build/default
cpack -G DEB
ls -1 "$PWD"/sail-courier_*.deb
