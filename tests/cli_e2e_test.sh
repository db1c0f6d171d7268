#!/usr/bin/env bash
# End-to-end run of sail-courier-cli: a host and a guest pair, each sends one batch to the other,
# and every received file must match its original byte for byte (SHA-256).
#
#   cli_e2e_test.sh CLI netns     two network namespaces joined by a veth pair (needs root;
#                                 exits 77, "skipped", where namespaces cannot be made)
#   cli_e2e_test.sh CLI loopback  both sides on 127.0.0.1 through the hidden --listen option,
#                                 plus Ctrl-C handling
set -uo pipefail

cli=$1
variant=$2
skipped=77
limit=60  # seconds any one program may run

# shellcheck source=lib.sh
source "$(cd "$(dirname "$0")" && pwd)/lib.sh"
ns_host=""
ns_guest=""
at_exit '[[ -n $ns_host ]] && ip netns delete "$ns_host" 2>/dev/null'
at_exit '[[ -n $ns_guest ]] && ip netns delete "$ns_guest" 2>/dev/null'

# Prefixes that run a command inside the host's or the guest's namespace (empty on loopback).
host_side=()
guest_side=()

make_namespaces() {
  local id="$$-$RANDOM"
  ns_host="sail-h-$id"
  ns_guest="sail-g-$id"
  if ! ip netns add "$ns_host" 2>/dev/null; then
    ns_host=""
    echo "SKIP: network namespaces cannot be created here (needs root and ip netns)"
    exit $skipped
  fi
  ip netns add "$ns_guest" || die "second namespace"
  host_side=(ip netns exec "$ns_host")
  guest_side=(ip netns exec "$ns_guest")
  local vh="svh$RANDOM" vg="svg$RANDOM"
  ip -n "$ns_host" link add "$vh" type veth peer name "$vg" netns "$ns_guest" || die "veth pair"
  ip -n "$ns_host" addr add 192.168.77.1/24 dev "$vh" || die "host address"
  ip -n "$ns_guest" addr add 192.168.77.2/24 dev "$vg" || die "guest address"
  ip -n "$ns_host" link set lo up && ip -n "$ns_guest" link set lo up || die "loopback up"
  ip -n "$ns_host" link set "$vh" up && ip -n "$ns_guest" link set "$vg" up || die "veth up"
  link_up() { [[ $(ip -n "$1" -o link show "$2") == *"state UP"* ]]; }
  eventually link_up "$ns_host" "$vh" && eventually link_up "$ns_guest" "$vg" || die "veth not up"
}

make_files() {
  mkdir -p "$work/host_out" "$work/guest_out" "$work/host_in" "$work/guest_in"
  head -c 3000017 /dev/urandom >"$work/host_out/big.bin"
  : >"$work/host_out/empty.txt"
  head -c 70000 /dev/urandom >"$work/guest_out/报告 2.dat"
}

# Starts the host in the background; its key arrives on the fifo `key`.
start_host() {
  mkfifo "$work/key"
  "${host_side[@]}" timeout "$limit" "$cli" host "$@" >"$work/key" 2>"$work/host.err" &
  children+=($!)
  host_pid=$!
  read_key "$work/key" "the host"
  [[ $key == SL1.* ]] || die "unexpected key: $key"
}

exchange_batches() {
  local host_args=("$@")
  make_files
  start_host "${host_args[@]}" --accept --once --dir "$work/host_in" \
    "$work/host_out/big.bin" "$work/host_out/empty.txt"
  # The guest reads the key as a person types it, in groups of four.
  key=$(sed -E 's/.{4}/& /g' <<<"$key")
  pair_and_compare "$work/host_out" "$work/host_in" "$work/guest_out" "$work/guest_in" \
    "$work/guest.err" "${guest_side[@]}" timeout "$limit" "$cli" join - --accept --once \
    --dir "$work/guest_in" "$work/guest_out/报告 2.dat"
}

# Ctrl-C while paired ends both sides cleanly; Ctrl-C while waiting for a guest cancels.
interrupt_pairing() {
  rm -f "$work/key" "$work"/*.err
  start_host --listen 127.0.0.1 --dir "$work/host_in"
  printf '%s\n' "$key" | timeout "$limit" "$cli" join - --dir "$work/guest_in" \
    2>"$work/guest.err" &
  children+=($!)
  local guest_pid=$!
  paired() { grep -q "已加密配对" "$work/host.err" && grep -q "已加密配对" "$work/guest.err"; }
  eventually paired || die "no pairing"
  kill -INT "$host_pid"
  wait "$host_pid" || die "host did not end cleanly after Ctrl-C"
  wait "$guest_pid" || die "guest did not end cleanly when the host left"
  grep -q "对方已结束配对。" "$work/guest.err" || die "guest did not report the end"

  # Ctrl-C on the receiving side in the middle of a file leaves no temporary file behind.
  rm -f "$work/key"
  truncate -s 1G "$work/host_out/huge.bin"
  start_host --listen 127.0.0.1 "$work/host_out/huge.bin"
  printf '%s\n' "$key" | timeout "$limit" "$cli" join - --accept --dir "$work/guest_in" \
    2>"$work/guest.err" &
  children+=($!)
  guest_pid=$!
  # The file being received has no name until it is complete: the guest (a child of `timeout`)
  # holds it open inside the folder.
  receiving() {
    local p
    for p in $(pgrep -P "$guest_pid"); do
      find "/proc/$p/fd" -lname "$work/guest_in/*" 2>/dev/null | grep -q . && return 0
    done
    return 1
  }
  eventually receiving || die "no transfer started"
  kill -INT "$guest_pid"
  wait "$guest_pid" || die "guest did not end cleanly after Ctrl-C"
  wait "$host_pid" && die "the interrupted batch was reported as sent"
  compgen -G "$work/guest_in/.sail-courier-*.part" >/dev/null && die "temporary file left after Ctrl-C"
  [[ -e "$work/guest_in/huge.bin" ]] && die "an interrupted file was saved"

  rm -f "$work/key"
  start_host --listen 127.0.0.1
  kill -INT "$host_pid"
  wait "$host_pid" && die "a cancelled pairing reported success"
  grep -q "配对已取消。" "$work/host.err" || die "no cancellation message"
}

case $variant in
  netns)
    make_namespaces
    exchange_batches --mode lan
    ;;
  loopback)
    exchange_batches --listen 127.0.0.1
    interrupt_pairing
    ;;
  *)
    echo "unknown variant $variant" >&2
    exit 2
    ;;
esac
echo "PASS: $variant"
