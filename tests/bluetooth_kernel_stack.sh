#!/usr/bin/env bash
# The command line over a real Bluetooth stack: the kernel lab boots Debian's kernel with its
# Bluetooth, RFCOMM and virtual-controller modules, and runs tests/bluetooth_stack_cases.sh there
# with Debian's BlueZ and D-Bus (downloaded and unpacked for the VM; nothing starts on this
# machine). Nothing in the VM has a network card: the emulated controllers and loopback only.
#
#   bluetooth_kernel_stack.sh CLI [--bench PAIRING_BENCH | --window QT_TESTS] [CASE...]
# --bench puts the pairing benchmark into the VM, for the case "bench"; --window the Qt test
# program with Qt's offscreen platform, for the case "window".
# Exits 0 when every case passed and files moved, 1 otherwise, 77 when the lab cannot run here.
# The last line says what moved.
set -uo pipefail

cli=$1
shift
extra=()
case ${1:-} in
  --bench) extra=(--program "$2=/usr/bin/pairing_bench"); shift 2 ;;
  --window)
    offscreen=$(find /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms -name 'libqoffscreen.so')
    extra=(--program "$2=/usr/bin/qt_tests" --program "$offscreen")
    shift 2
    ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
lab=$here/../scripts/kernel-lab.sh
console=$(mktemp)
trap 'rm -f "$console"' EXIT

# The crypto modules come first: the controller emulation hashes and encrypts through the
# kernel's AF_ALG, which nothing loads on demand in the lab.
modules="af_alg algif_hash algif_skcipher cmac ecb ecc ecdh_generic rfkill crc16 bluetooth rfcomm
  hci_vhci"
packages="bluez bluez-test-tools dbus-daemon dbus-bin libdbus-1-3 libglib2.0-0 libreadline8 libasound2 libdw1
  libudev1 libexpat1"
from_packages=()
for program in /usr/bin/btvirt /usr/bin/btmgmt /usr/bin/sdptool /usr/bin/dbus-daemon /usr/bin/dbus-send \
  /usr/libexec/bluetooth/bluetoothd; do
  from_packages+=(--from-package "$program")
done

"$lab" --modules "$(echo $modules)" --packages "$(echo $packages)" "${from_packages[@]}" \
  --program "$cli=/usr/bin/sail-courier-cli" --program "$(command -v bash)=/bin/bash" \
  --program "$(command -v find)=/usr/bin/find" "${extra[@]}" \
  --file "$here/lib.sh=/lab/lib.sh" --file "$here/bluetooth_world.sh=/lab/bluetooth_world.sh" \
  --file "$here/bluetooth_stack_cases.sh=/lab/bluetooth_stack_cases.sh" \
  --memory 1024 --cpus 2 --timeout "${SAIL_LAB_TIMEOUT:-230}" --log "$console" \
  -- /bin/bash /lab/bluetooth_stack_cases.sh /usr/bin/sail-courier-cli "$@"
status=$?
((status == 77)) && exit 77
moved=$(grep -a '^bluetooth-kernel-stack: ' "$console" | tr -d '\r' | tail -n 1)
if ((status != 0)) || [[ -z $moved ]]; then
  echo "bluetooth-kernel-stack: FAILED (the VM's command ended with ${status}, no file counted)"
  exit 1
fi
echo "$moved"
