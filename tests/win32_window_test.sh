#!/usr/bin/env bash
# The Windows window under Wine on an X server of its own: its start-up state, layout and modes,
# the folder dialog's start, then a pairing over 127.0.0.1 with this build's command line as host,
# one file with a Chinese name each way, compared by SHA-256, and the outcome kept after the host
# leaves; a DPI change; the request for attention; files and folders dropped on it; a start at
# 144 dpi, the focus after "结束配对" and closing while paired.
#
#   win32_window_test.sh WINDOW_EXE PROBE_EXE CLI [SCREENSHOT [TEXT]]
#
# Skipped (exit 77) when the Windows build, Wine or Xvfb is missing. With SCREENSHOT it only
# renders the window into that PNG file: the idle window, or once a control shows TEXT.
set -uo pipefail

exe=$1
probe=$2
cli=$3
screenshot=${4:-}
shown=${5:-}
skipped=77
limit=120 # seconds any one program may run

attention=$(dirname "$probe")/win32_attention_test.exe
drop=$(dirname "$probe")/win32_drop_test.exe
for need in "$exe" "$probe" "$attention" "$drop"; do
  [[ -f $need ]] || { echo "SKIP: $need not built (cmake --build --preset windows)"; exit $skipped; }
done
tools=(wine wineserver wineboot winepath Xvfb xdotool)
[[ -n $screenshot ]] && tools+=(import)
for tool in "${tools[@]}"; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool not installed (scripts/setup.sh)"; exit $skipped; }
done

here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
source "$here/lib.sh"
# shellcheck source=../scripts/wine.sh
source "$here/../scripts/wine.sh"
xvfb_pid=""
at_exit wine_stop
at_exit '[[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null'

start_display() {
  # Xvfb picks a free display number itself and writes it to the descriptor.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.err" &
  xvfb_pid=$!
  has_display() { [[ -s $work/display ]]; }
  eventually has_display || die "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$work/display")"
}

# A fresh prefix of the tests' Chinese account (scripts/wine.sh). Chinese renders through Noto
# Sans CJK in place of the fonts the window and the system boxes ask for.
start_wine() {
  export LANG=C.UTF-8 HOME="$work/home"
  mkdir -p "$HOME"
  wine_start "$work/wine" || die "wineboot failed"
  local font
  for font in "Microsoft YaHei UI" "Microsoft YaHei" "SimSun"; do
    wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$font" /t REG_SZ \
      /d "Noto Sans CJK SC" /f </dev/null >/dev/null 2>&1 || die "font replacement"
  done
  for font in "Tahoma" "MS Shell Dlg" "MS Shell Dlg 2" "Segoe UI" "Microsoft Sans Serif"; do
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
      /v "$font" /t REG_MULTI_SZ /d "NotoSansCJK-Regular.ttc,Noto Sans CJK SC" /f \
      </dev/null >/dev/null 2>&1 || die "font link"
  done
}

start_window() {
  timeout "$limit" wine "$exe" </dev/null >"$work/window.out" 2>"$work/window.err" &
  children+=($!)
  window_pid=$!
}

probe() {
  timeout "$limit" wine "$probe" "$@" </dev/null 2>>"$work/probe.err"
}

# The Linux side hosts on loopback (a window without a LAN address cannot host), sends one file
# and accepts one batch; the window joins with the key typed into its key box.
pair_and_exchange() {
  mkdir -p "$work/linux_out" "$work/linux_in" "$work/window_out"
  head -c 300007 /dev/urandom >"$work/linux_out/来自 Linux 的报告.bin"
  head -c 200003 /dev/urandom >"$work/window_out/窗口 发出的文件.dat"

  mkfifo "$work/key"
  timeout "$limit" "$cli" host --listen 127.0.0.1 --accept --once --dir "$work/linux_in" \
    "$work/linux_out/来自 Linux 的报告.bin" >"$work/key" 2>"$work/host.err" &
  children+=($!)
  local host_pid=$!
  local key
  read_key "$work/key" "the host"

  # Enter in the empty key box tries to connect and is told why not; the window stays idle.
  probe join "" || die "could not press Enter in the key box"
  probe dismiss || die "no message about the empty key"
  probe wait "未连接" || die "an empty key changed the state"

  probe join "$key" || die "could not enter the key"
  probe wait "已连接" || die "the window did not pair"

  probe accept || die "no question for the incoming file"
  probe wait "接收完成 · 1 个文件已通过 SHA-256 校验" || die "the window did not receive the file"
  local line dir
  line=$(probe directory) || die "no directory line"
  dir=$(winepath -u "${line#保存目录 · }" 2>/dev/null | tr -d '\r')
  [[ -f "$dir/来自 Linux 的报告.bin" ]] || die "received file missing in $dir"
  [[ $(digest "$dir/来自 Linux 的报告.bin") == $(digest "$work/linux_out/来自 Linux 的报告.bin") ]] ||
    die "the file the window received differs"

  probe send "$(winepath -w "$work/window_out/窗口 发出的文件.dat" 2>/dev/null | tr -d '\r')" ||
    die "could not choose the file to send"
  wait "$host_pid" || die "the host exited with $?"
  [[ -f "$work/linux_in/窗口 发出的文件.dat" ]] || die "the host did not receive the file"
  [[ $(digest "$work/linux_in/窗口 发出的文件.dat") == $(digest "$work/window_out/窗口 发出的文件.dat") ]] ||
    die "the file the host received differs"

  # The host ends the pairing after its batch: the window returns to idle and says why.
  probe wait "未连接" || die "the window did not return to idle"
  probe dismiss "对方已结束配对。" || die "no message that the peer ended the pairing"
  # The last batch's outcome stays on show until the next pairing.
  probe wait "发送完成 · 1 个文件已通过 SHA-256 校验" || die "the outcome of the batch is gone"
}

start_display
start_wine
start_window

x_window() { timeout 30 xdotool search --sync --name "帆影速递 · Windows 离线版" | head -n1; }

if [[ -n $screenshot ]]; then
  if [[ -n $shown ]]; then
    probe wait "$shown" || die "the window does not show \"$shown\""
  else
    probe initial || die "the window did not start as designed"
  fi
  id=$(x_window) && [[ -n $id ]] || die "no X window with the title"
  import -window "$id" "$screenshot" 2>"$work/import.err" || die "screenshot"
  probe close || die "the window did not close"
  exit 0
fi

probe initial || die "the window did not start as designed"
[[ -n $(x_window) ]] || die "no X window with the title"
# The save directory starts as the account's Downloads folder, whose path is not ANSI text.
downloads='保存目录 · C:\users\'"$wine_user"'\Downloads'
line=$(probe directory | tr -d '\r') || die "no directory line"
[[ $line == "$downloads" ]] || die "the save directory starts as \"$line\", not \"$downloads\""
for index in 3 2 1 0; do probe mode "$index" || die "mode $index"; done
probe steady || die "the rows below the mode list moved"
probe startfolder || die "the folder dialog does not start at the save directory"
# Moved to a monitor of 144 dpi: Wine never does this itself, so the probe sends what the system
# would; sizes, fonts and layout follow, and so does the minimum size. (Before the pairing, whose
# outcome stays in the transfer card.)
probe rescale 144 || die "the window did not follow a DPI change"
probe initial 144 || die "the window is not laid out for 144 dpi"
pair_and_exchange
probe close || die "the window did not close"
wait "$window_pid" || die "the program exited with $?"

# Asking for attention: the window flashes while another window is in front, never while it is
# in front itself (a test program of its own, since it needs this display).
timeout "$limit" wine "$attention" </dev/null \
  >"$work/attention.err" 2>&1 || die "the window's request for attention"
# Files and folders dropped from the shell are handed over as dropped (a program of its own too).
timeout "$limit" wine "$drop" </dev/null >"$work/drop.err" 2>&1 || die "a drop on the window"

# A new Linux host on loopback (its standard error to $1), paired with the window through the
# key box; $2 says what for, in failures. Sets host_pid.
pair_with_new_host() {
  rm -f "$work/key"
  mkfifo "$work/key"
  timeout "$limit" "$cli" host --listen 127.0.0.1 --dir "$work/linux_in" >"$work/key" \
    2>"$1" &
  children+=($!)
  host_pid=$!
  local key
  read_key "$work/key" "the host $2"
  probe join "$key" || die "could not enter the key $2"
  probe wait "已连接" || die "the window did not pair $2"
}

# Started at 144 dpi (Wine's one display DPI for every monitor): it starts at the scaled size.
# Closed while paired, it ends the pairing before it goes, and the host hears of it.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f \
  </dev/null >/dev/null 2>&1 || die "display DPI"
start_window
probe initial 144 || die "the window did not scale to 144 dpi"
probe steady || die "the rows below the mode list moved at 144 dpi"
# "结束配对" disables itself when pressed; the focus goes on to the key box.
pair_with_new_host "$work/focus_host.err" "for the focus check"
probe press "结束配对" Edit "" || die "the focus did not move on from 结束配对"
probe wait "未连接" || die "结束配对 did not end the pairing"
wait "$host_pid" || die "the host did not end when the window ended the pairing"
pair_with_new_host "$work/host.err" "a second time"
probe close || die "the window did not close while paired"
wait "$window_pid" || die "the program exited with $? after closing while paired"
wait "$host_pid" || die "the host did not end cleanly when the window closed"
grep -q "对方已结束配对。" "$work/host.err" || die "the host was not told that the pairing ended"
echo "PASS"
