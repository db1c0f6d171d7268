# Sourced inside the kernel lab: a Bluetooth world of Debian's own programs on the lab's kernel.
# Two emulated controllers (btvirt: hci0 for the host, hci1 for the guest, linked by the
# emulation), the system bus (dbus-daemon) and BlueZ (bluetoothd) managing both, the adapters
# switched on and bonded the way a user bonds them: Secure Simple Pairing without a PIN.
#
#   start_world   starts everything and sets host_radio and guest_radio (as "00:AA:01:00:00:00")
#   bond / unbond bonds the two adapters, or forgets the bond on both sides
#   power I on|off  switches adapter hciI
#   pairable I true|false  lets adapter hciI take new bonds, or not
#   stop_emulation  kills the controller emulation: both adapters vanish at once
#   fresh_controllers  replaces both controllers by new ones with the same addresses, powered on
# Needs `die` and `eventually` (tests/lib.sh).

world_logs=/tmp/bluetooth-world
emulation=""
bluez=""
# The world's daemons go with the test, whichever way it ends.
at_exit '[[ -n $emulation ]] && kill -9 "$emulation"; [[ -n $bluez ]] && kill "$bluez"'

# An adapter's address as btmgmt shows it.
adapter_address() {
  btmgmt --index "$1" info 2>/dev/null | awk '$1 == "addr" { print $2; exit }'
}

addresses_known() {
  host_radio=$(adapter_address 0)
  guest_radio=$(adapter_address 1)
  [[ -n $host_radio && -n $guest_radio ]]
}

adapter_has() {
  btmgmt --index "$1" info 2>/dev/null | grep -q "current settings:.* $2"
}

power() {
  btmgmt --index "$1" power "$2" >>"$world_logs/btmgmt.log" 2>&1 || die "power $2 hci$1"
  if [[ $2 == on ]]; then
    eventually adapter_has "$1" powered || die "hci$1 did not power on"
  else
    eventually eval "! adapter_has $1 powered" || die "hci$1 did not power off"
  fi
}

# Whether adapter hciI takes new bonds, set through BlueZ as the system settings set it.
pairable() {
  dbus-send --system --print-reply --dest=org.bluez "/org/bluez/hci$1" \
    org.freedesktop.DBus.Properties.Set string:org.bluez.Adapter1 string:Pairable \
    "variant:boolean:$2" >>"$world_logs/btmgmt.log" 2>&1 || die "Pairable $2 on hci$1"
  if [[ $2 == true ]]; then
    eventually adapter_has "$1" bondable || die "hci$1 takes no bonds"
  else
    eventually eval "! adapter_has $1 bondable" || die "hci$1 still takes bonds"
  fi
}

bluez_knows() { [[ -e /var/lib/bluetooth/$1/settings && -e /var/lib/bluetooth/$2/settings ]]; }
bonded() { grep -q '^\[LinkKey\]' "/var/lib/bluetooth/$1/$2/info" 2>/dev/null; }

bond() {
  # Both adapters take bonds, and the host's is connectable, while the user pairs (the system
  # settings' Bluetooth page is open on both).
  local setting
  for setting in "0 bondable" "1 bondable" "0 connectable"; do
    btmgmt --index ${setting% *} ${setting#* } on >>"$world_logs/btmgmt.log" 2>&1 ||
      die "${setting#* } on hci${setting% *}"
  done
  btmgmt --index 1 pair -c 3 -t 0 "$host_radio" >>"$world_logs/btmgmt.log" 2>&1 ||
    die "the adapters did not bond: $(tail -n 2 "$world_logs/btmgmt.log")"
  eventually bonded "$host_radio" "$guest_radio" && eventually bonded "$guest_radio" "$host_radio" ||
    die "bluetoothd did not keep the bond: $(cat "$world_logs/btmgmt.log")"
}

unbond() {
  btmgmt --index 1 unpair "$host_radio" >>"$world_logs/btmgmt.log" 2>&1
  btmgmt --index 0 unpair "$guest_radio" >>"$world_logs/btmgmt.log" 2>&1
  eventually eval "! bonded $host_radio $guest_radio && ! bonded $guest_radio $host_radio" ||
    die "the bond was not forgotten"
}

start_emulation() {
  btvirt -l2 >>"$world_logs/btvirt.log" 2>&1 &
  emulation=$!
  eventually test -e /sys/class/bluetooth/hci1 || die "btvirt made no controllers"
}

stop_emulation() {
  kill -9 "$emulation" && wait "$emulation" 2>/dev/null
  emulation=""
}

bluez_serves() {
  dbus-send --system --print-reply --dest=org.bluez "/org/bluez/hci$1" \
    org.freedesktop.DBus.Properties.Get string:org.bluez.Adapter1 string:Address >/dev/null 2>&1
}

# New controllers under the same addresses, which bluetoothd takes up again with their bonds. An
# emulated controller keeps the pairing answer it once gave (its IO capability) and gives it again
# for itself in every later pairing, so a controller that has ever paired can no longer refuse a
# pairing: only a fresh one shows what a real adapter does.
fresh_controllers() {
  stop_emulation
  eventually eval '[[ ! -e /sys/class/bluetooth/hci0 && ! -e /sys/class/bluetooth/hci1 ]]' ||
    die "the old controllers stayed"
  start_emulation
  eventually addresses_known || die "the new adapters have no address"
  eventually bluez_serves 0 && eventually bluez_serves 1 || die "bluetoothd took no new adapter"
  power 0 on
  power 1 on
}

start_world() {
  mkdir -p "$world_logs" /run/dbus /var/lib/bluetooth /etc/dbus-1
  cat >/etc/dbus-1/lab-system.conf <<'EOF'
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
EOF
  dbus-daemon --config-file=/etc/dbus-1/lab-system.conf --fork --nopidfile ||
    die "dbus-daemon did not start"
  start_emulation
  /usr/libexec/bluetooth/bluetoothd -n >>"$world_logs/bluetoothd.log" 2>&1 &
  bluez=$!
  eventually addresses_known || die "the adapters have no address"
  eventually bluez_knows "$host_radio" "$guest_radio" || die "bluetoothd took no adapter"
  power 0 on
  power 1 on
  bond
}
