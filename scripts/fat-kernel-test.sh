#!/usr/bin/env bash
# Runs the receiving tests on FAT32 and exFAT against the kernel's own vfat and exfat drivers,
# which this machine's kernel lacks: the kernel lab (scripts/kernel-lab.sh) boots Debian 12's
# kernel with the test program, mkfs.vfat and mkfs.exfat. The tests make their images and loop
# devices inside.
#
# Usage: scripts/fat-kernel-test.sh [build folder]   (default: build/default, with session_tests)
# Exits 0 when every kernel case passed (a case may skip: kernel exFAT has no FAT attributes), 1
# when one failed or none ran, 77 when it cannot run here.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
program=$build/tests/session_tests
filter='drivers/fatFolder.*/kernel*'

for tool in mkfs.vfat mkfs.exfat; do
  if ! command -v "$tool" >/dev/null; then
    echo "fat-kernel-test: $tool is missing (scripts/setup.sh installs it)" >&2
    exit 77
  fi
done
if [ ! -x "$program" ]; then
  echo "fat-kernel-test: build $program first" >&2
  exit 77
fi

console=$(mktemp)
trap 'rm -f "$console"' EXIT
status=0
"$root/scripts/kernel-lab.sh" --modules "loop nls_cp437 nls_ascii nls_utf8 fat vfat exfat" \
  --program "$program=/tests/session_tests" \
  --program "$(command -v mkfs.vfat)=/sbin/mkfs.vfat" \
  --program "$(command -v mkfs.exfat)=/sbin/mkfs.exfat" \
  --memory 1536 --timeout 1200 --log "$console" \
  -- /tests/session_tests --gtest_filter="$filter" --gtest_color=no || status=$?
((status == 77)) && exit 77

ran=$(grep -c '^\[       OK \]' "$console" || true)
skipped=$(grep -c '^\[  SKIPPED \].* ms)' "$console" || true)
echo "fat-kernel-test: exit $status, $ran passed, $skipped skipped"
if [ "$status" != 0 ] || [ "$ran" = 0 ]; then exit 1; fi
