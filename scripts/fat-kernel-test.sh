#!/usr/bin/env bash
# Runs the receiving tests on FAT32 and exFAT against the kernel's own vfat and exfat drivers,
# which this machine's kernel lacks: Debian 12's kernel (downloaded and unpacked, never
# installed) boots under QEMU with a small initramfs that holds busybox, the test program with
# its libraries, mkfs.vfat and mkfs.exfat. The tests make their images and loop devices inside.
#
# Usage: scripts/fat-kernel-test.sh [build folder]   (default: build/default, with session_tests)
# Exits 0 when every kernel case passed (a case may skip: kernel exFAT has no FAT attributes), 1
# when one failed or none ran, 77 when it cannot run here.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/default}" && pwd)
program=$build/tests/session_tests
cache=${SAIL_KERNEL_CACHE:-/var/cache/sail-courier/kernel}
filter='drivers/fatFolder.*/kernel*'

for tool in qemu-system-x86_64 busybox mkfs.vfat mkfs.exfat apt-get dpkg; do
  if ! command -v "$tool" >/dev/null; then
    echo "fat-kernel-test: $tool is missing (scripts/setup.sh installs it)" >&2
    exit 77
  fi
done
if [ ! -x "$program" ]; then
  echo "fat-kernel-test: build $program first" >&2
  exit 77
fi

# The kernel package, fetched and unpacked once.
if [ ! -d "$cache/unpacked/boot" ]; then
  mkdir -p "$cache"
  package=$(apt-cache depends linux-image-amd64 | awk '/Depends: linux-image-/ { print $2; exit }')
  if ! (cd "$cache" && apt-get download "$package"); then
    echo "fat-kernel-test: cannot download $package" >&2
    exit 77
  fi
  rm -rf "$cache/unpacked.new"
  dpkg -x "$cache/$package"_*.deb "$cache/unpacked.new"
  mv "$cache/unpacked.new" "$cache/unpacked"
fi
kernel=$(ls "$cache"/unpacked/boot/vmlinuz-* | head -n 1)
modules=$(ls -d "$cache"/unpacked/lib/modules/* | head -n 1)/kernel

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
mkdir -p "$tree"/{bin,sbin,proc,sys,dev,tmp,modules,tests}

# Programs and every library they load, at their own paths.
copy_with_libraries() {
  local file=$1 target=$2
  cp -L "$file" "$tree$target"
  ldd "$file" 2>/dev/null | awk '/=> \// { print $3 } /^\t\/lib/ { print $1 }' |
    while read -r library; do
      mkdir -p "$tree$(dirname "$library")"
      cp -Ln "$library" "$tree$library" 2>/dev/null || true
    done
}
cp "$(command -v busybox)" "$tree/bin/busybox"
copy_with_libraries "$program" /tests/session_tests
copy_with_libraries "$(command -v mkfs.vfat)" /sbin/mkfs.vfat
copy_with_libraries "$(command -v mkfs.exfat)" /sbin/mkfs.exfat
# The dynamic loader under the name the programs ask for.
mkdir -p "$tree/lib64"
cp -Ln /lib64/ld-linux-x86-64.so.2 "$tree/lib64/"

# In load order: each after the modules it needs.
for module in block/loop fs/nls/nls_cp437 fs/nls/nls_ascii fs/nls/nls_utf8 fs/fat/fat fs/fat/vfat \
  fs/exfat/exfat; do
  found=$(find "$modules" -path "*/$module.ko*" | head -n 1)
  if [ -z "$found" ]; then
    echo "fat-kernel-test: no $module module in $kernel's package" >&2
    exit 77
  fi
  cp "$found" "$tree/modules/"
done

cat >"$tree/init" <<EOF
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin:/sbin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t tmpfs tmp /tmp
for module in loop nls_cp437 nls_ascii nls_utf8 fat vfat exfat; do
  insmod /modules/\$module.ko || echo "insmod \$module failed"
done
cd /tmp
TMPDIR=/tmp /tests/session_tests --gtest_filter='$filter' --gtest_color=no
echo "sail-kernel-tests-exit=\$?"
poweroff -f
EOF
chmod +x "$tree/init"
(cd "$tree" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -1) >"$work/initrd.gz"

# TCG: no KVM is needed. The output is the test program's.
timeout 1200 qemu-system-x86_64 -machine q35 -m 1536 -smp 1 -no-reboot -nographic \
  -kernel "$kernel" -initrd "$work/initrd.gz" \
  -append "console=ttyS0 quiet panic=-1 rdinit=/init" | tee "$work/console.log"

code=$(sed -n 's/.*sail-kernel-tests-exit=\([0-9]*\).*/\1/p' "$work/console.log" | tail -n 1)
ran=$(grep -c '^\[       OK \]' "$work/console.log" || true)
skipped=$(grep -c '^\[  SKIPPED \].* ms)' "$work/console.log" || true)
echo "fat-kernel-test: exit ${code:-none}, $ran passed, $skipped skipped"
if [ "${code:-1}" != 0 ] || [ "$ran" = 0 ]; then exit 1; fi
