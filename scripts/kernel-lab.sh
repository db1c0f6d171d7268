#!/usr/bin/env bash
# The kernel lab: boots Debian 12's own kernel (downloaded and unpacked, never installed) under
# QEMU (TCG, no KVM needed) with a small initramfs that holds busybox, the chosen kernel modules,
# programs with every library they load, and runs one command in it. This machine's kernel lacks
# drivers that the tests need (vfat, exfat, Bluetooth); the lab's kernel has them all.
#
# Usage: scripts/kernel-lab.sh [options] -- COMMAND [ARGUMENT...]
#   --modules "A B ..."   kernel modules loaded in this order (each after those it needs)
#   --packages "P Q ..."  Debian packages downloaded and unpacked (never installed) for the VM
#   --program PATH[=AT]   a program of this machine, at AT in the VM (default: the same path)
#   --from-package PATH   a program (or file) at PATH of the unpacked packages, at PATH in the VM
#   --file PATH=AT        a file or folder of this machine, at AT in the VM
#   --memory MB           the VM's memory (default 1024)
#   --cpus N              the VM's processors (default 1)
#   --timeout SECONDS     how long the VM may run (default 1200)
#   --log FILE            where the console goes as well as to standard output
#
# The VM has no network card: only its loopback and what the kernel emulates inside it. The
# command runs as root in /tmp (a tmpfs) with PATH holding busybox's tools. The lab exits with
# the command's status, 1 when the VM never reported one, and 77 when QEMU, busybox or a package
# cannot be had here. The last console line before the lab's own is "kernel-lab-exit=N".
set -euo pipefail

cache=${SAIL_KERNEL_CACHE:-/var/cache/sail-courier/kernel}
modules_wanted=()
packages=()
programs=()
from_packages=()
files=()
memory=1024
cpus=1
limit=1200
log=""

unavailable() {
  echo "kernel-lab: $*" >&2
  exit 77
}

while (($#)); do
  case $1 in
    --modules) read -ra modules_wanted <<<"$2"; shift 2 ;;
    --packages) read -ra packages <<<"$2"; shift 2 ;;
    --program) programs+=("$2"); shift 2 ;;
    --from-package) from_packages+=("$2"); shift 2 ;;
    --file) files+=("$2"); shift 2 ;;
    --memory) memory=$2; shift 2 ;;
    --cpus) cpus=$2; shift 2 ;;
    --timeout) limit=$2; shift 2 ;;
    --log) log=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "kernel-lab: unknown option $1" >&2; exit 2 ;;
  esac
done
(($#)) || { echo "kernel-lab: no command given" >&2; exit 2; }

for tool in qemu-system-x86_64 busybox apt-get apt-cache dpkg flock; do
  command -v "$tool" >/dev/null || unavailable "$tool is missing (scripts/setup.sh installs it)"
done

# Reads the package lists once when they do not know `package` (a fresh machine has none).
refresh_lists() {
  [ -n "${lists_read:-}" ] || [ "$(id -u)" != 0 ] && return 1
  lists_read=1
  apt-get update -o DPkg::Lock::Timeout=600 >/dev/null 2>&1
}

# Downloads and unpacks `package` into $cache/$2 once; several labs may start at the same time.
fetch_package() {
  local package=$1 into=$2
  [ -e "$into/.have-$package" ] && return 0
  download() { (cd "$cache/debs" && apt-get download "$1" >/dev/null 2>&1); }
  if ! download "$package" && ! { refresh_lists && download "$package"; }; then
    unavailable "cannot download $package"
  fi
  dpkg -x "$(ls -t "$cache/debs/$package"_*.deb | head -n 1)" "$into"
  touch "$into/.have-$package"
}

mkdir -p "$cache/debs"
exec {lock}>"$cache/lock"
flock "$lock"
# The kernel is fetched once; a later Debian kernel needs the cache emptied.
if [ ! -d "$cache/unpacked/boot" ]; then
  kernel_package() {
    apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-/ { print $2; exit }'
  }
  kernel_package=$(kernel_package)
  [ -n "$kernel_package" ] || ! refresh_lists || kernel_package=$(kernel_package)
  [ -n "$kernel_package" ] || unavailable "no kernel package known (run apt-get update)"
  fetch_package "$kernel_package" "$cache/unpacked"
fi
for package in "${packages[@]}"; do fetch_package "$package" "$cache/root"; done
flock -u "$lock"

kernel=$(ls "$cache"/unpacked/boot/vmlinuz-* | sort -V | tail -n 1)
version=${kernel##*/vmlinuz-}
modules=$cache/unpacked/lib/modules/$version/kernel
packaged=$cache/root

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
mkdir -p "$tree"/{bin,sbin,etc,proc,sys,dev,run,tmp,var,modules,lib64}
echo 'root:x:0:0:root:/root:/bin/sh' >"$tree/etc/passwd"
echo 'root:x:0:' >"$tree/etc/group"

# Every library that `file` loads, at its own path; the unpacked packages' ones come first.
copy_libraries() {
  local file=$1 library
  local search=$packaged/usr/lib/x86_64-linux-gnu:$packaged/lib/x86_64-linux-gnu
  local listing
  listing=$(LD_LIBRARY_PATH=$search ldd "$file" 2>/dev/null) || return 0  # not dynamic
  if grep -q 'not found' <<<"$listing"; then
    unavailable "$(grep 'not found' <<<"$listing" | head -n 1 | awk '{ print $1 }') for $file"
  fi
  awk '/=> \// { print $3 } /^\t\/lib/ { print $1 }' <<<"$listing" | while read -r library; do
    local at=${library#"$packaged"}
    mkdir -p "$tree$(dirname "$at")"
    cp -Ln "$library" "$tree$at"
  done
}

# Copies `source` to `at` in the VM, with its libraries.
place() {
  local source=$1 at=$2
  [ -e "$source" ] || { echo "kernel-lab: $source does not exist" >&2; exit 2; }
  mkdir -p "$tree$(dirname "$at")"
  cp -rL "$source" "$tree$at"
  [ -f "$source" ] || return 0
  copy_libraries "$source"
  # Debugging data only makes the initramfs slower to unpack.
  strip --strip-debug "$tree$at" 2>/dev/null || true
}

cp "$(command -v busybox)" "$tree/bin/busybox"
cp -Ln /lib64/ld-linux-x86-64.so.2 "$tree/lib64/"
for program in "${programs[@]}"; do place "${program%%=*}" "${program#*=}"; done
for file in "${from_packages[@]}"; do place "$packaged$file" "$file"; done
for file in "${files[@]}"; do
  [[ $file == *=* ]] || { echo "kernel-lab: --file needs PATH=AT" >&2; exit 2; }
  mkdir -p "$tree$(dirname "${file#*=}")"
  cp -rL "${file%%=*}" "$tree${file#*=}"
done
find "$modules" -name '*.ko*' >"$work/modules"
for module in "${modules_wanted[@]}"; do
  found=$(grep -m 1 "/$module\.ko" "$work/modules" || true)
  [ -n "$found" ] || unavailable "no $module module in $kernel's package"
  cp "$found" "$tree/modules/$module.ko"
done

# The command, each word quoted for the VM's shell.
command_line=""
for word in "$@"; do command_line+=" '${word//\'/\'\\\'\'}'"; done

cat >"$tree/init" <<EOF
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin:/sbin:/usr/bin:/usr/sbin HOME=/root TMPDIR=/tmp LANG=C.UTF-8
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
mount -t tmpfs tmp /tmp
mount -t tmpfs run /run
mkdir -p /dev/pts /var/lib /root && mount -t devpts pts /dev/pts
ip link set lo up 2>/dev/null
for module in ${modules_wanted[*]}; do
  insmod /modules/\$module.ko || echo "kernel-lab: insmod \$module failed"
done
cd /tmp
$command_line
echo "kernel-lab-exit=\$?"
poweroff -f
EOF
chmod +x "$tree/init"
(cd "$tree" && find . | busybox cpio -o -H newc 2>/dev/null | gzip -1) >"$work/initrd.gz"

console=${log:-$work/console.log}
started=$(date +%s)
timeout "$limit" qemu-system-x86_64 -machine pc -cpu max -m "$memory" -smp "$cpus" -no-reboot \
  -nographic -nic none -kernel "$kernel" -initrd "$work/initrd.gz" \
  -append "console=ttyS0 quiet panic=-1 no_timer_check rdinit=/init" </dev/null | tee "$console" || true

code=$(sed -n 's/.*kernel-lab-exit=\([0-9]*\).*/\1/p' "$console" | tail -n 1)
echo "kernel-lab: exit ${code:-none} after $(($(date +%s) - started)) s"
exit "${code:-1}"
