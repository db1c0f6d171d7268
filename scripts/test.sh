#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite: the release build first,
# then the same tests under AddressSanitizer + UndefinedBehaviorSanitizer and ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

presets=("${@:-default asan tsan}")
read -r -a presets <<<"${presets[*]}"
export QT_QPA_PLATFORM=offscreen
for preset in "${presets[@]}"; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j2 --timeout 600
done
