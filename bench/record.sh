#!/usr/bin/env bash
# The performance record: in each round, this machine's single-core SHA-256 and record-cipher
# speeds, the in-process transfer benchmark, the command line moving one large file and a batch
# of small files over 127.0.0.1, and scp moving the same files through a private sshd on
# 127.0.0.1 (aes128-gcm and its default cipher). Prints one table with medians over the rounds.
#
#   bench/record.sh [--rounds N] [--big-mib N] [--small-count N] [--raw FILE] [--profile]
#                   [--windows]
#
# --raw keeps every measurement (one line per run, tab-separated) in FILE.
# Below 1024 MiB the in-process benchmark runs its --quick sizes (for trying the script out).
# --profile adds one large transfer with each side of the command line under `perf record`.
# --windows adds, in each round, the large file sent by the Windows command line under Wine
# (build/windows, or SAIL_WINDOWS_BUILD) to the Linux one: the row `cli-win`, whose sender CPU
# includes what the prefix's wineserver spent meanwhile.
# Everything runs from a temporary folder that is removed on exit; sshd listens on 127.0.0.1 only,
# with a host key and a client key made for this run, and is stopped on every exit.
set -euo pipefail

rounds=5
big_mib=1024
small_count=256
small_kib=64
profile=0
windows=0
raw=""
while (($#)); do
  case "$1" in
    --rounds) rounds="$2"; shift 2 ;;
    --big-mib) big_mib="$2"; shift 2 ;;
    --small-count) small_count="$2"; shift 2 ;;
    --raw) raw="$2"; shift 2 ;;
    --profile) profile=1; shift ;;
    --windows) windows=1; shift ;;
    *) echo "usage: $0 [--rounds N] [--big-mib N] [--small-count N] [--raw FILE] [--profile] [--windows]" >&2; exit 2 ;;
  esac
done

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${SAIL_BUILD:-$repo/build/default}"
cli="$build/app/cli/sail-courier-cli"
inproc="$build/bench/transfer_bench"
wincli="${SAIL_WINDOWS_BUILD:-$repo/build/windows}/app/cli/sail-courier-cli.exe"
bins=("$cli" "$inproc")
((windows)) && bins+=("$wincli")
for bin in "${bins[@]}"; do
  [ -x "$bin" ] || {
    echo "missing $bin: cmake --build --preset default (or windows) --target transfer_bench sail-courier-cli" >&2
    exit 1
  }
done

# Only this script needs these; installed when missing, without starting any service.
need_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  local sudo="" made_policy=0
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee /usr/sbin/policy-rc.d >/dev/null
    $sudo chmod 755 /usr/sbin/policy-rc.d
    made_policy=1
  fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -o DPkg::Lock::Timeout=600
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -o DPkg::Lock::Timeout=600 "${missing[@]}"
  ((made_policy)) && $sudo rm -f /usr/sbin/policy-rc.d
  return 0
}
extra=(openssh-server openssh-client time openssl)
((profile)) && extra+=(linux-perf)
need_packages "${extra[@]}"

work="$(mktemp -d /tmp/sail-record-XXXXXX)"
sshd_pid=""
host_pid=""
made_privsep=0
descendants() {
  ps -e -o pid=,ppid= | awk -v root="$1" '
    { parent[$1] = $2 }
    END { for (p in parent) for (q = parent[p]; q > 1; q = parent[q]) if (q == root) { print p; break } }'
}
cleanup() {
  if [ -n "$host_pid" ]; then
    kill $(descendants "$host_pid") "$host_pid" 2>/dev/null || true
    wait "$host_pid" 2>/dev/null || true
  fi
  if [ -n "$sshd_pid" ]; then
    kill "$sshd_pid" 2>/dev/null || true
    wait "$sshd_pid" 2>/dev/null || true
  fi
  ((made_privsep)) && rmdir /run/sshd 2>/dev/null
  ((windows)) && declare -F wine_stop >/dev/null && wine_stop
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

log="$work/log"
records="$work/records.tsv"
: >"$records"
# CPU times in milliseconds from the shell's `time` (GNU time prints only hundredths, too coarse
# for the small batch); peak resident memory from GNU time.
TIMEFORMAT='%3R %3U %3S'

# A free TCP port on 127.0.0.1 above 40000, checked against the listening sockets.
free_port() {
  local port tries
  for ((tries = 0; tries < 50; tries++)); do
    port=$((40000 + RANDOM % 20000))
    ss -Hltn "sport = :$port" | grep -q . || { echo "$port"; return 0; }
  done
  return 1
}

# Waits up to $2 tenths of a second for command $1 to succeed.
wait_for() {
  local i
  for ((i = 0; i < $2; i++)); do
    eval "$1" && return 0
    sleep 0.1
  done
  return 1
}

start_sshd() {
  local d="$work/ssh"
  mkdir -p "$d" && chmod 700 "$d"
  ssh-keygen -q -t ed25519 -N '' -f "$d/host_key"
  ssh-keygen -q -t ed25519 -N '' -f "$d/client_key"
  cp "$d/client_key.pub" "$d/authorized_keys"
  ssh_port="$(free_port)"
  cat >"$d/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $ssh_port
HostKey $d/host_key
PidFile $d/sshd.pid
AuthorizedKeysFile $d/authorized_keys
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PermitRootLogin prohibit-password
AllowUsers $(id -un)
Subsystem sftp internal-sftp
EOF
  if [ ! -d /run/sshd ]; then
    mkdir -p /run/sshd && chmod 755 /run/sshd && made_privsep=1
  fi
  /usr/sbin/sshd -D -e -f "$d/sshd_config" 2>"$work/sshd.err" &
  sshd_pid=$!
  wait_for "ss -Hltn 'sport = :$ssh_port' | grep -q 127.0.0.1" 100 || {
    cat "$work/sshd.err" >&2
    echo "sshd did not start" >&2
    exit 1
  }
  ssh_opts=(-q -i "$d/client_key" -o StrictHostKeyChecking=no -o UserKnownHostsFile="$d/known"
    -o BatchMode=yes -o IdentitiesOnly=yes)
}

# Clock ticks of the reaped children of the sshd listener: every connection's processes end up
# there once the connection has ended.
sshd_child_ticks() {
  awk '{print $16 + $17}' "/proc/$sshd_pid/stat"
}
ticks_per_s="$(getconf CLK_TCK)"

# Highest peak resident set (KiB) among the sshd listener's descendants, sampled until $1 exists.
watch_sshd_peak() {
  local stop="$1" out="$2" peak=0 pid hwm i
  for ((i = 0; i < 36000; i++)); do
    [ -e "$stop" ] && break
    for pid in $(descendants "$sshd_pid"); do
      hwm="$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)"
      if [ -n "$hwm" ] && ((hwm > peak)); then peak="$hwm"; fi
    done
    sleep 0.2
  done
  echo "$peak" >"$out"
}

make_files() {
  mkdir -p "$work/src/small"
  head -c "$((big_mib << 20))" /dev/urandom >"$work/src/big.bin"
  local i
  for ((i = 0; i < small_count; i++)); do
    head -c "$((small_kib << 10))" /dev/urandom >"$work/src/small/s$i.bin"
  done
  big_bytes=$((big_mib << 20))
  small_bytes=$((small_count * (small_kib << 10)))
}

record() { printf '%s\n' "$*" | tr ' ' '\t' >>"$records"; }

# Single-core speeds in MB/s from `openssl speed` on 16 KiB blocks (user CPU time).
speed_of() {
  openssl speed -mr -seconds 2 -bytes 16384 -evp "$1" 2>/dev/null |
    awk -F: '/^\+F:/ {printf "%.1f", $4 / 1e6}'
}

# CPU seconds per GiB of reading the large file out of the page cache: one copy.
copy_cost() {
  { time dd if="$work/src/big.bin" of=/dev/null bs=256K 2>/dev/null; } 2>"$work/copy.cpu"
  awk -v b="$big_bytes" '{printf "%.3f", ($2 + $3) * 1073741824 / b}' "$work/copy.cpu"
}

evp_of_suite() {
  case "$1" in
    TLS_AES_256_GCM_SHA384) echo aes-256-gcm ;;
    TLS_AES_128_GCM_SHA256) echo aes-128-gcm ;;
    TLS_CHACHA20_POLY1305_SHA256) echo chacha20-poly1305 ;;
    *) echo "unknown suite $1" >&2; return 1 ;;
  esac
}

# One run of the in-process benchmark; its three rounds per case reduced to their median.
run_inproc() {
  local r="$1" out="$work/inproc.$r"
  local quick=()
  ((big_mib < 1024)) && quick=(--quick)
  "$inproc" --tls "${quick[@]}" >"$out" 2>&1 || { cat "$out" >&2; return 1; }
  cat "$out" >>"$log"
  suite="$(awk '/ single core \(OpenSSL\)/ && /^TLS_/ {print $1}' "$out")"
  # Writing a new file through the page cache, as CPU s/GiB: what a receiver pays for its copy.
  record "$r" write - "$(awk '/^new-file writes single core/ {printf "%.3f", 1073.741824 / $5}' "$out")"
  local peak
  peak="$(awk '/^peak resident memory/ {print $4}' "$out")"
  local c
  for c in big small; do
    # "...= 450.1 MB/s; CPU per GiB (user+system): sender 1.20 s (...), receiver 1.90 s (...)"
    awk -v r="$r" -v c="$c" -v peak="$peak" -v tag="$([ $c = big ] && echo '(a)' || echo '(b)')" '
      function med(a,   i, j, t) {
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
        return a[int((n + 1) / 2)]
      }
      index($0, tag) == 1 && / MB\/s;/ {
        n++
        match($0, /= [0-9.]+ MB/); m[n] = substr($0, RSTART + 2, RLENGTH - 5) + 0
        match($0, /: sender [0-9.]+ s \(/); s[n] = substr($0, RSTART + 9, RLENGTH - 13) + 0
        match($0, /, receiver [0-9.]+ s \(/); v[n] = substr($0, RSTART + 11, RLENGTH - 15) + 0
      }
      END { printf "%s\t%s\tinproc\t%s\t%s\t%s\t%s\n", r, c, med(m), med(s), med(v), peak }' \
      "$out" >>"$work/inproc.tsv"
  done
}

# The command line: host receives, join sends; each under /usr/bin/time. `sender` is the join
# command: the Linux program, or the Windows one under Wine (`who` cli-win).
run_cli() {
  local r="$1" kind="$2" who="${3:-cli}" dest="$work/dest"
  shift 3
  rm -rf "$dest" && mkdir -p "$dest"
  local keyfile="$work/host.out"
  : >"$keyfile"
  (time /usr/bin/time -f %M -o "$work/host.rss" \
    "$cli" host --listen 127.0.0.1 --accept --dir "$dest" --once >"$keyfile" 2>>"$log") \
    2>"$work/host.cpu" &
  host_pid=$!
  wait_for "[ -s '$keyfile' ]" 300 || { echo "host printed no key" >&2; return 1; }
  local key start end sender=("$cli") server_before=0
  key="$(head -n 1 "$keyfile")"
  if [ "$who" = cli-win ]; then
    sender=(wine "$wincli")
    server_before="$(wineserver_ticks)"
  fi
  start="$(date +%s.%N)"
  { time /usr/bin/time -f %M -o "$work/join.rss" \
    "${sender[@]}" join --once "$key" "$@" >>"$log" 2>&1; } 2>"$work/join.cpu" ||
    { echo "join failed" >&2; return 1; }
  local server_s=0
  [ "$who" = cli-win ] &&
    server_s="$(echo "$server_before $(wineserver_ticks) $ticks_per_s" | awk '{print ($2 - $1) / $3}')"
  wait "$host_pid" || { echo "host failed" >&2; host_pid=""; return 1; }
  host_pid=""
  end="$(date +%s.%N)"
  local bytes=$big_bytes
  [ "$kind" = small ] && bytes=$small_bytes
  check_arrived "$dest" "$kind"
  record "$r" "$kind" "$who" "$(echo "$start $end" | awk '{print $2 - $1}')" "$bytes" \
    "$(echo "$(cpu_of "$work/join.cpu") $server_s" | awk '{print $1 + $2}')" "$(cpu_of "$work/host.cpu")" \
    "$(tail -n 1 "$work/join.rss")" "$(tail -n 1 "$work/host.rss")"
  rm -rf "$dest"
}

# User + system seconds from a line the shell's `time` wrote.
cpu_of() { tail -n 1 "$1" | awk '{print $2 + $3}'; }

check_arrived() {
  local dest="$1" kind="$2"
  if [ "$kind" = big ]; then
    cmp -s "$work/src/big.bin" "$dest/big.bin" || { echo "large file differs" >&2; exit 1; }
  else
    [ "$(find "$dest" -type f | wc -l)" -eq "$small_count" ] || { echo "small files missing" >&2; exit 1; }
  fi
}

# scp from this side to the private sshd: the client sends, the sshd side receives.
run_scp() {
  local r="$1" kind="$2" cipher="$3" label="$4" dest="$work/dest"
  shift 4
  rm -rf "$dest" && mkdir -p "$dest"
  local cipher_opt=()
  [ "$cipher" != default ] && cipher_opt=(-c "$cipher")
  rm -f "$work/peak.stop"
  watch_sshd_peak "$work/peak.stop" "$work/peak.out" &
  local watcher=$!
  local before after start end
  before="$(sshd_child_ticks)"
  start="$(date +%s.%N)"
  { time /usr/bin/time -f %M -o "$work/scp.rss" \
    scp "${ssh_opts[@]}" "${cipher_opt[@]}" -P "$ssh_port" "$@" "$(id -un)@127.0.0.1:$dest/" \
    2>>"$log"; } 2>"$work/scp.cpu" || { echo "scp failed" >&2; exit 1; }
  end="$(date +%s.%N)"
  # The connection's processes are counted once the listener has reaped them.
  wait_for "! pgrep -P $sshd_pid >/dev/null" 100 || true
  after="$(sshd_child_ticks)"
  touch "$work/peak.stop"
  wait "$watcher"
  local bytes=$big_bytes
  [ "$kind" = small ] && bytes=$small_bytes
  check_arrived "$dest" "$kind"
  record "$r" "$kind" "$label" "$(echo "$start $end" | awk '{print $2 - $1}')" "$bytes" \
    "$(cpu_of "$work/scp.cpu")" \
    "$(echo "$before $after $ticks_per_s" | awk '{print ($2 - $1) / $3}')" \
    "$(tail -n 1 "$work/scp.rss")" "$(cat "$work/peak.out")"
  rm -rf "$dest"
}

run_round() {
  local r="$1"
  echo "round $r/$rounds: $(uptime)" | tee -a "$log" >&2
  record "$r" load - "$(awk '{print $1}' /proc/loadavg)"
  run_inproc "$r"
  local evp
  evp="$(evp_of_suite "$suite")"
  record "$r" sha256 - "$(speed_of sha256)"
  record "$r" aead "$evp" "$(speed_of "$evp")"
  record "$r" copy - "$(copy_cost)"
  local smalls=("$work"/src/small/*.bin)
  run_cli "$r" big cli "$work/src/big.bin"
  ((windows)) && run_cli "$r" big cli-win "Z:${work//\//\\}\\src\\big.bin"
  run_scp "$r" big aes128-gcm@openssh.com scp-gcm "$work/src/big.bin"
  run_scp "$r" big default scp-default "$work/src/big.bin"
  run_cli "$r" small cli "${smalls[@]}"
  run_scp "$r" small aes128-gcm@openssh.com scp-gcm "${smalls[@]}"
  run_scp "$r" small default scp-default "${smalls[@]}"
}

# One more large transfer with each side of the command line under `perf record`.
run_profile() {
  local dest="$work/dest"
  rm -rf "$dest" && mkdir -p "$dest"
  : >"$work/host.out"
  perf record -q -g -o "$work/host.perf" -- \
    "$cli" host --listen 127.0.0.1 --accept --dir "$dest" --once >"$work/host.out" 2>>"$log" &
  host_pid=$!
  wait_for "[ -s '$work/host.out' ]" 300 || { echo "host printed no key" >&2; return 1; }
  perf record -q -g -o "$work/join.perf" -- \
    "$cli" join --once "$(head -n 1 "$work/host.out")" "$work/src/big.bin" >>"$log" 2>&1
  wait "$host_pid" || true
  host_pid=""
  for side in join host; do
    echo
    echo "== perf, $side ($([ $side = join ] && echo sender || echo receiver)), top symbols"
    perf report -i "$work/$side.perf" --no-children --sort dso --stdio 2>/dev/null |
      awk '/^ +[0-9]/ && n++ < 6' || true
    perf report -i "$work/$side.perf" --no-children --sort symbol --stdio 2>/dev/null |
      awk '/^ +[0-9]/ && n++ < 12' || true
  done
  rm -rf "$dest"
}

summarise() {
  awk -F'\t' -v gib=1073741824 -v bigLabel="$big_mib MiB" -v smallLabel="$small_count x $small_kib KiB" '
    function med(list,   n, a, i, j, t) {
      n = split(list, a, " ")
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
      if (n == 0) return 0
      return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    function range(list,   n, a, i, lo, hi) {
      n = split(list, a, " "); lo = a[1]; hi = a[1]
      for (i = 2; i <= n; i++) { if (a[i] + 0 < lo + 0) lo = a[i]; if (a[i] + 0 > hi + 0) hi = a[i] }
      return sprintf("%.0f-%.0f", lo, hi)
    }
    function add(key, value) { v[key] = (key in v) ? v[key] " " value : value }
    FILENAME ~ /inproc/ {  # round, kind, inproc, MB/s, sender s/GiB, receiver s/GiB, peak MiB
      add($2 ",inproc,mbps", $4); add($2 ",inproc,snd", $5); add($2 ",inproc,rcv", $6)
      add($2 ",inproc,peak", $7); mb[$1, $2, "inproc"] = $4; next
    }
    $2 == "load" { add("load", $4); next }
    $2 == "sha256" { add("sha", $4); sha[$1] = $4; next }
    $2 == "aead" { add("aead", $4); aeadname = $3; next }
    $2 == "copy" { add("copy", $4); next }
    $2 == "write" { add("write", $4); next }
    {  # round, kind, who, wall s, bytes, sender CPU s, receiver CPU s, sender KiB, receiver KiB
      rate = $5 / 1e6 / $4; k = $2 "," $3
      add(k ",mbps", rate); add(k ",snd", $6 * gib / $5); add(k ",rcv", $7 * gib / $5)
      add(k ",speak", $8 / 1024); add(k ",rpeak", $9 / 1024); mb[$1, $2, $3] = rate
      rounds[$1] = 1
    }
    END {
      for (r in rounds) for (kk = 0; kk < 2; kk++) {
        kind = kk ? "small" : "big"
        n = split("cli cli-win inproc scp-gcm scp-default", whos, " ")
        for (w = 1; w <= n; w++) {
          who = whos[w]
          if (!((r, kind, who) in mb)) continue
          if (who == "cli-win" && ((r, kind, "cli") in mb)) add(kind ",cli-win,x_cli", mb[r, kind, who] / mb[r, kind, "cli"])
          add(kind "," who ",x_gcm", mb[r, kind, who] / mb[r, kind, "scp-gcm"])
          add(kind "," who ",x_def", mb[r, kind, who] / mb[r, kind, "scp-default"])
          add(kind "," who ",x_sha", mb[r, kind, who] / sha[r])
        }
      }
      shaM = med(v["sha"]); aeadM = med(v["aead"]); copyM = med(v["copy"])
      floor = gib / 1e6 / shaM + gib / 1e6 / aeadM + copyM
      printf "load average (1 min) at the start of each round: %s\n", v["load"]
      printf "single core, medians: SHA-256 %.0f MB/s; %s %.0f MB/s; page-cache copy %.3f CPU s/GiB\n", shaM, aeadname, aeadM, copyM
      writeM = med(v["write"])
      printf "CPU floor per side (SHA-256 + %s + one copy): %.2f s/GiB\n", aeadname, floor
      printf "for the receiver, a new-file write costs %.3f s/GiB in place of the copy: floor %.2f s/GiB\n\n", writeM, floor - copyM + writeM
      printf "| case | who | MB/s median (range) | x scp aes128-gcm | x scp default | x SHA-256 | sender CPU s/GiB (x floor) | receiver CPU s/GiB (x floor) | peak RSS MiB sender / receiver |\n"
      printf "|---|---|---|---|---|---|---|---|---|\n"
      for (kk = 0; kk < 2; kk++) {
        kind = kk ? "small" : "big"; label = kk ? smallLabel : bigLabel
        n = split("cli cli-win inproc scp-gcm scp-default", whos, " ")
        for (w = 1; w <= n; w++) {
          who = whos[w]; k = kind "," who
          if (!((k ",mbps") in v)) continue
          s = med(v[k ",snd"]); rc = med(v[k ",rcv"])
          xg = (who ~ /^scp/) ? "" : sprintf("%.2f", med(v[k ",x_gcm"]))
          xd = (who ~ /^scp/) ? "" : sprintf("%.2f", med(v[k ",x_def"]))
          xs = sprintf("%.2f", med(v[k ",x_sha"]))
          if (who == "inproc") peak = sprintf("%.1f (one process)", med(v[k ",peak"]))
          else peak = sprintf("%.1f / %.1f", med(v[k ",speak"]), med(v[k ",rpeak"]))
          printf "| %s | %s | %.0f (%s) | %s | %s | %s | %.2f (%.2f) | %.2f (%.2f) | %s |\n", label, who,
            med(v[k ",mbps"]), range(v[k ",mbps"]), xg, xd, xs, s, s / floor, rc, rc / floor, peak
        }
      }
      if ("big,cli-win,x_cli" in v)
        printf "\nWindows sender under Wine / Linux sender, 1 GiB, median of the per-round ratios: %.2f (rounds: %s)\n", med(v["big,cli-win,x_cli"]), v["big,cli-win,x_cli"]
    }' "$work/inproc.tsv" "$records"
}

# CPU clock ticks the prefix's wineserver has used: the Windows sender's system calls run there.
wineserver_ticks() {
  awk '{print $14 + $15}' "/proc/$wineserver_pid/stat"
}

start_wine() {
  # shellcheck source=../scripts/wine.sh
  source "$repo/scripts/wine.sh"
  wine_start "$work/wine"
  local pid
  for pid in $(pgrep wineserver); do
    if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
      wineserver_pid="$pid"
    fi
  done
  [ -n "${wineserver_pid:-}" ] || { echo "no wineserver for $WINEPREFIX" >&2; exit 1; }
}

make_files
((windows)) && start_wine
start_sshd
echo "sshd on 127.0.0.1:$ssh_port; files: 1 x $big_mib MiB, $small_count x $small_kib KiB" >&2
for ((r = 1; r <= rounds; r++)); do
  run_round "$r"
done
echo "after the rounds: $(uptime)" >&2
summarise
if [ -n "$raw" ]; then
  {
    echo "# round, case, who, wall s, bytes, sender CPU s, receiver CPU s, sender KiB, receiver KiB"
    cat "$records"
    echo "# round, case, in-process, MB/s, sender CPU s/GiB, receiver CPU s/GiB, peak MiB (medians of 3)"
    cat "$work/inproc.tsv"
  } >"$raw"
fi
((profile)) && run_profile
exit 0
