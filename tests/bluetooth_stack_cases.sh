#!/bin/bash
# Runs inside the kernel lab (tests/bluetooth_kernel_stack.sh starts it): the command line over
# the kernel's RFCOMM between two emulated controllers, with BlueZ keeping the bond and the
# service record. The host uses hci0, the guest dials from hci1 (the kernel routes a dial to the
# other adapter). Prints "bluetooth-kernel-stack: N files, X MB verified over RFCOMM in both
# directions" last when everything passed.
#
#   bluetooth_stack_cases.sh CLI [--big-mb N] [CASE...]
#     cases: sdp transfer faults (the default), bench (needs pairing_bench on the PATH) and
#     window (needs qt_tests on the PATH)
#
# --big-mb sets the large file of the main exchange (default 1 MB): the emulated link carries
# 20-200 KiB/s on this kind of machine, depending on its load, so 20 MB takes two minutes or more.
set -uo pipefail

cli=$1
shift
big_mb=1
if [[ ${1:-} == --big-mb ]]; then
  big_mb=$2
  shift 2
fi
cases=("$@")
((${#cases[@]})) || cases=(sdp transfer faults)
limit=$((120 + big_mb * 12))  # seconds any one program may run
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
source "$here/lib.sh"
# shellcheck source=bluetooth_world.sh
source "$here/bluetooth_world.sh"

moved_files=0
moved_bytes=0
directions=""  # how the closing line ends
failed_text="蓝牙连接失败。请确认两台电脑已在系统设置中互相配对、蓝牙已开启，并核对密钥。"

# Starts the host on hci0 in the background (pid in host_pid, key in `key`); $1 names the run,
# the rest are the host's own options and files.
start_host() {
  local run=$1
  shift
  rm -f "$work/$run.key"
  mkfifo "$work/$run.key"
  timeout "$limit" "$cli" host --mode bluetooth "$@" >"$work/$run.key" 2>"$work/$run-host.err" &
  host_pid=$!
  children+=("$host_pid")
  read_key "$work/$run.key" "the host of $run"
}

# Counts what a verified folder holds towards the closing line.
count_moved() {
  local files bytes
  files=$(find "$1" -type f | wc -l)
  bytes=$(find "$1" -type f -exec cat {} + | wc -c)
  moved_files=$((moved_files + files))
  moved_bytes=$((moved_bytes + bytes))
}

# The files of the main exchange: an empty file, Chinese and emoji names, a large file, and a
# folder of 300 small files with an empty sub-folder (protocol 2); the host sends two files back.
make_batches() {
  mkdir -p "$work/guest_out/照片 2026/空的" "$work/host_out" "$work/host_in" "$work/guest_in"
  : >"$work/guest_out/empty.txt"
  head -c 4099 /dev/urandom >"$work/guest_out/报告 😀.txt"
  head -c $((big_mb * 1000000)) /dev/urandom >"$work/guest_out/big.bin"
  local i
  for ((i = 1; i <= 300; i++)); do
    head -c $((i * 37 % 300 + 1)) /dev/urandom >"$work/guest_out/照片 2026/小 $i.dat"
  done
  head -c 200000 /dev/urandom >"$work/host_out/回执.bin"
  echo "收到，谢谢 🙏" >"$work/host_out/回信.txt"
}

# The key's radio and channel as "00:AA:01:00:00:00 5", read from its bytes.
key_radio_channel() {
  local body
  body=$(printf '%s' "${1#SB1.}" | tr -- '-_' '+/')
  while ((${#body} % 4)); do body+="="; done
  printf '%s' "$body" | base64 -d | od -An -v -tu1 | tr -s ' \n' ' ' | awk '{
    printf "%02X:%02X:%02X:%02X:%02X:%02X %d\n", $61, $62, $63, $64, $65, $66, $1 * 256 + $2 }'
}

case_transfer() {
  make_batches
  start_host main --accept --once --dir "$work/host_in" "$work/host_out/"*
  local started=$SECONDS
  timeout "$limit" "$cli" join "$key" --accept --once --dir "$work/guest_in" "$work/guest_out/"* \
    2>"$work/main-guest.err" || die "the guest's exchange failed"
  wait "$host_pid" || die "the host's exchange failed"
  same_files "$work/guest_out" "$work/host_in"
  same_files "$work/host_out" "$work/guest_in"
  echo "bluetooth: main exchange in $((SECONDS - started)) s"
  directions=" in both directions"
  count_moved "$work/host_in"
  count_moved "$work/guest_in"
}

service_class=5e2b7c94-0d3a-4f61-9b8e-27c4d1a6f305

# Our service's record in the host's SDP database, as the other adapter browses it.
our_record() {
  sdptool browse "$host_radio" 2>/dev/null | awk -v RS= '/Service Name: Sail Courier/'
}

# The host's key names hci0 and the channel it listens on, and BlueZ serves the service record
# with that channel to the other adapter (read with sdptool over the emulated link).
case_sdp() {
  mkdir -p "$work/sdp_in"
  start_host sdp --dir "$work/sdp_in"
  local radio channel record
  read -r radio channel <<<"$(key_radio_channel "$key")"
  [[ $radio == "$host_radio" ]] || die "the key names radio $radio, not the host's $host_radio"
  ((channel >= 1 && channel <= 30)) || die "the key's channel $channel is out of range"
  record=$(our_record)
  [[ -n $record ]] || die "BlueZ serves no record of ours: $(sdptool browse "$host_radio" 2>&1)"
  grep -qi "UUID 128: $service_class" <<<"$record" || die "the record has another class: $record"
  grep -q '"L2CAP" (0x0100)' <<<"$record" || die "the record has no L2CAP: $record"
  grep -q '"RFCOMM" (0x0003)' <<<"$record" || die "the record has no RFCOMM: $record"
  grep -q "Channel: $channel\$" <<<"$record" || die "the record names another channel: $record"
  kill -INT "$host_pid"
  wait "$host_pid"
  # Ending the key withdraws the record.
  eventually eval '[[ -z $(our_record) ]]' || die "the service record outlived the host"
  echo "bluetooth: the key names $radio/$channel and BlueZ serves that record"
}

# True once process $1 holds a file it receives into folder $2 with at least $3 bytes in it.
receiving() {
  local fd size
  for fd in /proc/"$1"/fd/*; do
    [[ $(readlink "$fd" 2>/dev/null) == "$2"/* ]] || continue
    size=$(stat -L -c %s "$fd" 2>/dev/null) || continue
    ((size >= $3)) && return 0
  done
  return 1
}

# The program of pid $1 ($2 names it) ended with a failure that says $3, by itself and in time.
ended_saying() {
  local status
  wait "$1"
  status=$?
  ((status == 1)) || die "$2 ended with $status, not as a failure of its own"
  grep -q "$3" "$work/$2.err" || die "$2 did not say \"$3\""
}

# Nothing received, nothing half-received: the save folder is empty.
left_nothing() {
  local dir
  for dir in "$@"; do
    [[ -z $(ls -A "$dir") ]] || die "$dir keeps $(ls -A "$dir")"
  done
}

# A guest sends an 8 MB file; once the host has 64 KiB of it, `$2` breaks the link. Both sides
# end with a sentence of their own, and neither keeps anything. The file is large enough that the
# fastest link seen here (350 KiB/s) needs over 20 s for it, far longer than breaking the link.
fault_midway() {
  local run=$1 guest_pid
  mkdir -p "$work/$run-in" "$work/$run-guest-in"
  head -c 8000000 /dev/urandom >"$work/$run.bin"
  start_host "$run" --accept --dir "$work/$run-in"
  timeout "$limit" "$cli" join "$key" --accept --dir "$work/$run-guest-in" "$work/$run.bin" \
    2>"$work/$run-guest.err" &
  guest_pid=$!
  children+=("$guest_pid")
  eventually receiving "$host_pid" "$work/$run-in" 65536 || die "$run: nothing arrived"
  "$2"
  ended_saying "$guest_pid" "$run-guest" "连接已结束。\|发送 $run.bin 失败"
  ended_saying "$host_pid" "$run-host" "连接已结束。"
  left_nothing "$work/$run-in" "$work/$run-guest-in"
  echo "bluetooth: $run in the middle of a file ends both sides cleanly"
}

host_adapter_off() { power 0 off; }

# The guest's adapter has a link to the host's.
linked() { btmgmt --index 1 con 2>/dev/null | grep -q "$host_radio"; }

case_faults() {
  # The guest's adapter is off: its dial fails with the Bluetooth text, and the host keeps
  # waiting, so the same key pairs once the adapter is back on.
  mkdir -p "$work/off-in" "$work/off-guest-in"
  echo "晚到的" >"$work/off.txt"
  start_host off --accept --once --dir "$work/off-in"
  # Switched off with a link up, the emulation never tells the other side, which then keeps the
  # link for its supervision time, as with a radio that vanished: wait for the link to go first.
  eventually eval '! linked' || die "the link of the bond never went down"
  power 1 off
  timeout "$limit" "$cli" join "$key" --dir "$work/off-guest-in" "$work/off.txt" \
    2>"$work/off-guest.err"
  (($? == 1)) && grep -q "$failed_text" "$work/off-guest.err" ||
    die "a guest whose adapter is off did not fail with the Bluetooth text"
  kill -0 "$host_pid" || die "the host gave up when a guest could not dial"
  power 1 on
  timeout "$limit" "$cli" join "$key" --once --dir "$work/off-guest-in" "$work/off.txt" \
    2>"$work/off-guest.err" || die "the same key did not pair once the adapter was on"
  wait "$host_pid" || die "the host of the redial failed"
  cmp -s "$work/off.txt" "$work/off-in/off.txt" || die "the redial's file differs"
  echo "bluetooth: a guest whose adapter is off fails with the Bluetooth text; the key still pairs"

  # Not bonded, and the host takes no new bond: the link is refused, with the Bluetooth text.
  unbond
  fresh_controllers
  pairable 1 true
  pairable 0 false
  mkdir -p "$work/stranger-in"
  start_host stranger --dir "$work/stranger-in"
  timeout "$limit" "$cli" join "$key" --dir "$work/stranger-in" "$work/off.txt" \
    2>"$work/stranger-guest.err"
  (($? == 1)) && grep -q "$failed_text" "$work/stranger-guest.err" ||
    die "an unbonded guest did not fail with the Bluetooth text"
  kill -INT "$host_pid"
  ended_saying "$host_pid" stranger-host "配对已取消。"
  left_nothing "$work/stranger-in"
  pairable 0 true
  bond
  echo "bluetooth: an unbonded guest fails with the Bluetooth text"

  # The host ends its key while the guest is dialling it.
  mkdir -p "$work/ended-in"
  start_host ended --dir "$work/ended-in"
  timeout "$limit" "$cli" join "$key" --dir "$work/ended-in" "$work/off.txt" \
    2>"$work/ended-guest.err" &
  local guest_pid=$!
  children+=("$guest_pid")
  eventually linked || die "the guest never reached the host"
  kill -INT "$host_pid"
  ended_saying "$host_pid" ended-host "配对已取消。"
  ended_saying "$guest_pid" ended-guest "$failed_text"
  left_nothing "$work/ended-in"
  echo "bluetooth: a key ended while the guest dials fails the guest with the Bluetooth text"

  fault_midway adapter-off host_adapter_off
  power 0 on
  # Last: the controllers do not come back.
  fault_midway emulation-killed stop_emulation
}

# The figures of bench/README.md: full pairings over RFCOMM (pairing_bench --bluetooth), and the
# session's rate as the receiver shows it at the end of a 2 MB file.
case_bench() {
  pairing_bench --bluetooth 5 || die "a pairing over RFCOMM failed"
  mkdir -p "$work/rate-in"
  head -c 2000000 /dev/urandom >"$work/rate.bin"
  start_host rate --accept --once --dir "$work/rate-in"
  timeout "$limit" "$cli" join "$key" --once --dir "$work/rate-in" "$work/rate.bin" \
    2>"$work/rate-guest.err" || die "the rate's transfer failed"
  wait "$host_pid" || die "the rate's host failed"
  cmp -s "$work/rate.bin" "$work/rate-in/rate.bin" || die "the rate's file differs"
  tr '\r' '\n' <"$work/rate-host.err" | grep '^接收 · rate.bin' | tail -n 1 |
    awk -F '·' '{ print "session rate over RFCOMM, 2 MB file, as the receiver shows it:" $3 }'
  count_moved "$work/rate-in"
}

# The Qt window (offscreen) hosts in Bluetooth mode and a command line joins it and sends a file
# (qt_tests' qtDesktop.HostsOverTheSystemsBluetooth checks the window's side).
case_window() {
  local window_pid
  mkdir -p "$work/window-out"
  head -c 100000 /dev/urandom >"$work/window-out/给窗口.bin"
  QT_QPA_PLATFORM=offscreen SAIL_BLUETOOTH_KEY_FILE="$work/window.key" \
    SAIL_BLUETOOTH_SENT_FILE="$work/window-out/给窗口.bin" timeout "$limit" qt_tests \
    --gtest_filter=qtDesktop.HostsOverTheSystemsBluetooth >"$work/window.err" 2>&1 &
  window_pid=$!
  children+=("$window_pid")
  eventually test -s "$work/window.key" || die "the window wrote no key"
  timeout "$limit" "$cli" join "$(cat "$work/window.key")" --once --dir "$work/window-out" \
    "$work/window-out/给窗口.bin" 2>"$work/window-guest.err" || die "the window's guest failed"
  wait "$window_pid" || die "the window's side failed"
  grep -q '^\[  PASSED  \] 1 test' "$work/window.err" || die "the window's case did not run"
  echo "bluetooth: the Qt window hosted in Bluetooth mode and received a command line's file"
  moved_files=$((moved_files + 1))
  moved_bytes=$((moved_bytes + 100000))
}

start_world
for name in "${cases[@]}"; do
  "case_$name"
done
((moved_files > 0)) || die "no file moved"
awk -v n="$moved_files" -v b="$moved_bytes" -v d="$directions" 'BEGIN {
  printf "bluetooth-kernel-stack: %d files, %.1f MB verified over RFCOMM%s\n", n, b / 1e6, d }'
