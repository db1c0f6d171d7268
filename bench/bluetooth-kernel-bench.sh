#!/usr/bin/env bash
# Pairing time (dial, TLS, secret, confirm) and the session's rate over RFCOMM between two
# emulated controllers, in the kernel lab with Debian's kernel and BlueZ: the case "bench" of
# tests/bluetooth_kernel_stack.sh.
#
#   bench/bluetooth-kernel-bench.sh [build folder]   (default: build/default)
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build/default}" && pwd)
SAIL_LAB_TIMEOUT=${SAIL_LAB_TIMEOUT:-900} exec "$repo/tests/bluetooth_kernel_stack.sh" \
  "$build/app/cli/sail-courier-cli" --bench "$build/bench/pairing_bench" bench
