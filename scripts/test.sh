#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite: the release build first,
# the same tests under AddressSanitizer + UndefinedBehaviorSanitizer and ThreadSanitizer, then
# the Windows build (cross-compiled with mingw-w64) under Wine, and a short run of every fuzz
# target (scripts/fuzz.sh, about a minute each). Name presets to run only those.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/wine.sh
bash scripts/setup.sh

presets=("${@:-default asan tsan windows fuzz}")
read -r -a presets <<<"${presets[*]}"
export QT_QPA_PLATFORM=offscreen
trap wine_stop EXIT
for preset in "${presets[@]}"; do
  echo "== $preset"
  if [ "$preset" = fuzz ]; then
    bash scripts/fuzz.sh 60
    continue
  fi
  if [ "$preset" = windows ]; then
    bash scripts/openssl-windows.sh >/dev/null
  fi
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  if [ "$preset" = windows ]; then
    wine_start "$PWD/build/windows/wine"
  fi
  ctest --preset "$preset" -j2 --timeout 600 --output-on-failure
done
# The tests between the Linux and the Windows programs (the command lines, and the Windows
# window paired with the Linux command line) need both builds, so they run again once the
# Windows one exists (the default preset's run skips them when it does not yet).
if [[ " ${presets[*]} " == *" default "* && " ${presets[*]} " == *" windows "* ]]; then
  ctest --preset default -R '^(cli_cross_e2e|win32_window)$' --timeout 600 --output-on-failure
fi
