#!/usr/bin/env bash
# End-to-end run between the two builds of sail-courier-cli over 127.0.0.1: the Windows program
# under Wine hosts and the Linux program joins, then the other way round. In each pairing both
# sides send a batch (a 3 MB file, one with a Chinese name and a folder tree with Chinese names
# and an empty folder) from a Chinese-named folder into another, and every received file must
# match its original (SHA-256). The Linux host's folder holds 10,000 small files.
#
#   cli_cross_e2e_test.sh LINUX_CLI WINDOWS_CLI_EXE
#
# Exits 77 ("skipped") when the Windows program has not been built or wine is missing.
set -uo pipefail

linux_cli=$1
windows_cli=$2
skipped=77
limit=300  # seconds any one program may run; Wine's sockets and files are slow

if [[ ! -f $windows_cli ]]; then
  echo "SKIP: no Windows build of the command line at $windows_cli (cmake --preset windows)"
  exit $skipped
fi
if ! command -v wine >/dev/null || ! command -v wineserver >/dev/null; then
  echo "SKIP: wine is not installed"
  exit $skipped
fi

here=$(cd "$(dirname "$0")" && pwd)
# Wine names Linux files in the locale's encoding: UTF-8, for the Chinese names.
export LC_ALL=C.UTF-8
# shellcheck source=lib.sh
source "$here/lib.sh"
# shellcheck source=../scripts/wine.sh
source "$here/../scripts/wine.sh"
at_exit wine_stop

# Wine names the Linux file system drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# The program of one side; Windows paths for the Windows program.
windows_side() { timeout "$limit" wine "$windows_cli" "$@"; }
linux_side() { timeout "$limit" "$linux_cli" "$@"; }

# A folder tree at $1 with an empty folder, one file in a subfolder and $2 small files.
make_tree() {
  local i
  mkdir -p "$1/2024 夏" "$1/空文件夹" "$1/小文件"
  head -c 300001 /dev/urandom >"$1/2024 夏/海边 1.jpg"
  for ((i = 0; i < $2; i++)); do printf '%d\n' "$i" >"$1/小文件/$i.txt"; done
}

# exchange HOST_OS GUEST_OS SMALL_FILES: the host's batch goes to the guest and the guest's to the
# host; the host's folder holds SMALL_FILES small files.
exchange() {
  local host_os=$1 guest_os=$2 run="$work/$1 主机"
  local host_out="$run/主机 发出" host_in="$run/主机 收到"
  local guest_out="$run/来宾 发出" guest_in="$run/来宾 收到"
  mkdir -p "$host_out" "$guest_out" "$host_in" "$guest_in"
  head -c 3000017 /dev/urandom >"$host_out/big.bin"
  head -c 70000 /dev/urandom >"$host_out/报告 2.dat"
  head -c 3000017 /dev/urandom >"$guest_out/大文件.bin"
  head -c 70000 /dev/urandom >"$guest_out/图片 1.dat"
  make_tree "$host_out/相册" "$3"
  make_tree "$guest_out/资料 夹" 3

  local -a host_args=(host --listen 127.0.0.1 --accept --once)
  local -a guest_args=(join - --accept --once)
  args_for() {  # OS DIR OUT_DIR: the save directory and the batch in that OS's path form
    local os=$1 dir=$2 out=$3 f
    if [[ $os == windows ]]; then
      printf '%s\0' --dir "$(windows_path "$dir")"
      for f in "$out"/*; do printf '%s\0' "$(windows_path "$f")"; done
    else
      printf '%s\0' --dir "$dir" "$out"/*
    fi
  }
  mapfile -d '' -O "${#host_args[@]}" host_args < <(args_for "$host_os" "$host_in" "$host_out")
  mapfile -d '' -O "${#guest_args[@]}" guest_args < <(args_for "$guest_os" "$guest_in" "$guest_out")

  mkfifo "$run/key"
  "${host_os}_side" "${host_args[@]}" >"$run/key" 2>"$work/$host_os-host.err" &
  local host_pid=$!
  children+=("$host_pid")
  local key
  read_key "$run/key" "the $host_os host"
  [[ $key == SL1.* ]] || die "unexpected key from the $host_os host: $key"

  pair_and_compare "$host_out" "$host_in" "$guest_out" "$guest_in" "$work/$guest_os-guest.err" \
    "${guest_os}_side" "${guest_args[@]}"
}

wine_start "$work/wine"
exchange windows linux 20
exchange linux windows 10000
echo "PASS: Windows and Linux in both directions"
