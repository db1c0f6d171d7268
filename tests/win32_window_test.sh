#!/usr/bin/env bash
# The Windows window under Wine on an X server of its own: its start-up state and focus, layout
# and modes (a drop-down closed with Esc included), the folder dialog's start, Enter on a button,
# a key one character short told what is wrong, then a pairing over 127.0.0.1 with the key typed
# in groups of four and this build's command line as host, one file with a Chinese
# name each way, compared by SHA-256, and the outcome kept after the host leaves; a DPI change;
# the request for attention; files and folders dropped on it; a start at 144 dpi, the focus
# after "连接" and "结束配对", a host that leaves while the window asks about its batch, a batch
# cut short that stays on show, and closing while paired; the window as a host that the firewall
# keeps guests out of (staged), its Tab order, and the same from a folder whose name holds "%".
#
#   win32_window_test.sh WINDOW_EXE PROBE_EXE CLI [SCREENSHOT [TEXT [SCENARIO]]]
#
# Skipped (exit 77) when the Windows build, Wine or Xvfb is missing. With SCREENSHOT it only
# renders the window into that PNG file: the idle window, or once a control shows TEXT. SCENARIO
# names a function of this script (scenario_*) that first brings the window into the state to
# show, with CLI as its peer.
set -uo pipefail

exe=$1
probe=$2
cli=$3
screenshot=${4:-}
shown=${5:-}
scenario=${6:-}
skipped=77
limit=120 # seconds any one program may run

attention=$(dirname "$probe")/win32_attention_test.exe
drop=$(dirname "$probe")/win32_drop_test.exe
staged=$(dirname "$probe")/win32_staged_window.exe
for need in "$exe" "$probe" "$attention" "$drop" "$staged"; do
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

# Starts the window program $1 (the window under test unless given). Sets window_pid.
start_window() {
  timeout "$limit" wine "${1:-$exe}" </dev/null >"$work/window.out" 2>"$work/window.err" &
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

  # Enter on "连接" presses it every time, as Space does: an empty key is refused each time.
  local press
  for press in first second; do
    probe enter "连接" || die "could not press Enter on 连接"
    probe dismiss "配对密钥格式有误，请粘贴完整密钥。" || die "the $press Enter on 连接 did nothing"
  done
  # Enter in the empty key box tries to connect and is told why not; the window stays idle.
  probe join "" || die "could not press Enter in the key box"
  probe dismiss || die "no message about the empty key"
  probe wait "未连接" || die "an empty key changed the state"

  # A key typed one character short is refused with what is wrong on a second line; the same
  # key in groups of four pairs.
  probe join "${key:0:${#key}-1}" || die "could not enter the short key"
  probe dismiss "配对密钥格式有误，请粘贴完整密钥。"$'\n'"密钥少了 1 个字符。" ||
    die "no second line for a key one character short"
  probe wait "未连接" || die "a short key changed the state"
  probe join "$(sed -E 's/.{4}/& /g' <<<"$key")" || die "could not enter the key in groups"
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

# A new Linux host on loopback (its standard error to $1), paired with the window; $2 says what
# for, in failures. With $3 the host offers that file once paired. With $4 "button" the key is
# pasted and "连接" pressed, which hands the focus to "结束配对"; else Enter in the key box joins.
# Sets host_pid.
pair_with_new_host() {
  rm -f "$work/key"
  mkfifo "$work/key"
  mkdir -p "$work/linux_in"
  timeout "$limit" "$cli" host --listen 127.0.0.1 --dir "$work/linux_in" ${3:+"$3"} >"$work/key" \
    2>"$1" &
  children+=($!)
  host_pid=$!
  local key
  read_key "$work/key" "the host $2"
  if [[ ${4:-} == button ]]; then
    probe paste "$key" || die "could not paste the key $2"
    probe press "连接" Button "结束配对" || die "pressing 连接 does not hand the focus to 结束配对"
  else
    probe join "$key" || die "could not enter the key $2"
  fi
  probe wait "已连接" || die "the window did not pair $2"
}

# A key typed by hand, for the pictures: l, I, 1, O and 0 side by side in the key box's face.
typed_key=SL1.w8vAl1IO0OIlaQLx3vN0pZ9a2Yk8Rr3T1mQeW7uJc5bHhVnqS4oX2dLrEyKgM0tPjB6aIfsW-0_lI1O0Aqg

scenario_key_typed() {
  probe wait "未连接" || die "the window did not start"
  probe paste "$typed_key" || die "could not type the key"
}

# The same key with a slip, "|" typed for "l": the warning says where.
scenario_key_slip() {
  probe wait "未连接" || die "the window did not start"
  probe join "${typed_key:0:8}|${typed_key:9}" || die "could not enter the key"
  probe wait "未连接" || die "the window left its idle state"
  box_caption="^帆影速递$"
}

# The host leaves while the window asks about its batch: the question goes at once, and the
# window says why.
scenario_question_outlived() {
  mkdir -p "$work/offered"
  head -c 1000 /dev/urandom >"$work/offered/问候.txt"
  pair_with_new_host "$work/leaving_host.err" "that leaves while asked" "$work/offered/问候.txt"
  probe asked || die "no question for the host's batch"
  kill -TERM "$host_pid"
  probe gone "接收文件？" || die "the question stayed after the host left"
  probe dismiss "对方已结束配对。" || die "no message that the host ended the pairing while asked"
  probe wait "未连接" || die "the window did not return to idle after the question"
}

# The host leaves in the middle of a file: the window says why, and the card keeps the failed
# batch on show after the pairing, as it keeps a finished one.
scenario_batch_cut_short() {
  mkdir -p "$work/large"
  truncate -s 8G "$work/large/大文件.bin"  # sparse: long enough to be cut short
  pair_with_new_host "$work/cut_host.err" "that leaves in the middle" "$work/large/大文件.bin"
  probe accept || die "no question for the large file"
  probe wait "接收 · 大文件.bin" || die "the large file did not start"
  kill -TERM "$host_pid"
  probe wait "未连接" || die "the window did not return to idle"
  probe dismiss "连接已结束。" || die "no message that the batch was cut short"
}

# The save folder cannot take files: the question about an incoming batch says so (a picture of
# it; the tests run as root, whom no permission stops, so the folder is mounted read-only).
scenario_read_only_folder() {
  local line dir
  probe wait "未连接" || die "the window did not start"
  line=$(probe directory | tr -d '\r') || die "no directory line"
  dir=$(winepath -u "${line#保存目录 · }" 2>/dev/null | tr -d '\r')
  mkdir -p "$dir"
  mount --bind "$dir" "$dir" || die "cannot mount $dir on itself"
  at_exit "umount '$dir'"
  mount -o remount,bind,ro "$dir" || die "cannot make $dir read-only"
  mkdir -p "$work/offered"
  echo "你好" >"$work/offered/问候.txt"
  pair_with_new_host "$work/read_only_host.err" "for a read-only folder" "$work/offered/问候.txt"
  probe asked || die "no question for the batch"
  box_caption="接收文件？"
}

# A chosen file that cannot be opened is named before anything is offered (a picture of it: a
# link to a file that even root may not read stands for a file another program holds locked).
scenario_unreadable_source() {
  probe wait "未连接" || die "the window did not start"
  ln -s /proc/sys/vm/drop_caches "$work/季度报告.docx"
  pair_with_new_host "$work/unreadable_host.err" "to send an unreadable file"
  probe send "$(winepath -w "$work/季度报告.docx" 2>/dev/null | tr -d '\r')" ||
    die "could not choose the file to send"
  box_caption="^帆影速递$"
}

start_display
start_wine
start_window

# The geometry (WxH+X+Y) of the smallest rectangle that covers the X windows $1 and $2.
covering() {
  local X Y WIDTH HEIGHT x0=1000000 y0=1000000 x1=0 y1=0 w
  for w in "$@"; do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    ((X < x0)) && x0=$X
    ((Y < y0)) && y0=$Y
    ((X + WIDTH > x1)) && x1=$((X + WIDTH))
    ((Y + HEIGHT > y1)) && y1=$((Y + HEIGHT))
  done
  echo "$((x1 - x0))x$((y1 - y0))+$x0+$y0"
}

x_window() { timeout 30 xdotool search --sync --name "帆影速递 · Windows 离线版" | head -n1; }

if [[ -n $screenshot ]]; then
  [[ -n $scenario ]] && "scenario_$scenario"
  if [[ -n $shown ]]; then
    probe wait "$shown" || die "the window does not show \"$shown\""
  else
    probe initial || die "the window did not start as designed"
  fi
  id=$(x_window) && [[ -n $id ]] || die "no X window with the title"
  if [[ -n ${box_caption:-} ]]; then
    # The window and the box in front of it, cut from the screen.
    box=$(timeout 30 xdotool search --sync --name "$box_caption" | head -n1)
    [[ -n $box ]] || die "no X window for the box \"$box_caption\""
    import -window root -crop "$(covering "$id" "$box")" "$screenshot" 2>"$work/import.err" ||
      die "screenshot"
    exit 0
  fi
  import -window "$id" "$screenshot" 2>"$work/import.err" || die "screenshot"
  probe close || die "the window did not close"
  exit 0
fi

probe focus ComboBox "" || die "the first control has not got the keyboard focus at start"
probe initial || die "the window did not start as designed"
[[ -n $(x_window) ]] || die "no X window with the title"
# The save directory starts as the account's Downloads folder, whose path is not ANSI text.
downloads='保存目录 · C:\users\'"$wine_user"'\Downloads'
line=$(probe directory | tr -d '\r') || die "no directory line"
[[ $line == "$downloads" ]] || die "the save directory starts as \"$line\", not \"$downloads\""
for index in 3 2 1 0; do probe mode "$index" || die "mode $index"; done
probe dropdown || die "the mode list and its help disagree after a drop-down closed with Esc"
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

# Started at 144 dpi (Wine's one display DPI for every monitor): it starts at the scaled size.
# Closed while paired, it ends the pairing before it goes, and the host hears of it.
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f \
  </dev/null >/dev/null 2>&1 || die "display DPI"
start_window
probe initial 144 || die "the window did not scale to 144 dpi"
probe steady || die "the rows below the mode list moved at 144 dpi"
# "连接" hands the focus to "结束配对". Enter presses the button there, also when the window and not
# Tab put the focus on it; it disables itself, and the focus goes on to the key box.
pair_with_new_host "$work/focus_host.err" "for the focus check" "" button
probe enter "结束配对" || die "could not press Enter on 结束配对"
probe wait "未连接" || die "Enter on 结束配对 did not end the pairing"
probe focus Edit "" || die "the focus did not move on from 结束配对"
wait "$host_pid" || die "the host did not end when the window ended the pairing"
scenario_question_outlived
scenario_batch_cut_short
probe wait "接收 大文件.bin 失败：" || die "the failed batch is not on show"
pair_with_new_host "$work/host.err" "a second time"
probe close || die "the window did not close while paired"
wait "$window_pid" || die "the program exited with $? after closing while paired"
wait "$host_pid" || die "the host did not end cleanly when the window closed"
grep -q "对方已结束配对。" "$work/host.err" || die "the host was not told that the pairing ended"

# The window as a host that the firewall keeps guests out of: the button that mends it is
# reached by Tab where it stands, beside "结束配对".
blocked="对方无法连接本机：Windows 防火墙在公用网络（192.168.137.1）上没有允许帆影速递的规则。"
start_window "$staged"
probe wait "$blocked" || die "the staged host does not say that the firewall blocks"
probe tabs Button "结束配对" Button "允许通过防火墙" Edit "" Button "复制密钥" \
  Button "选择保存目录" Button "结束配对" || die "Tab does not follow the window's order"
probe close || die "the staged window did not close"
wait "$window_pid" || die "the staged window exited with $?"
# From a folder whose name holds "%", no command can name the program safely: no button, and the
# sentence says what an administrator can do.
odd="$WINEPREFIX/drive_c/100% 帆影"
mkdir -p "$odd"
cp "$staged" "$odd/"
start_window "$odd/$(basename "$staged")"
probe wait "$blocked有管理员权限的用户可在Windows 防火墙的入站规则中添加允许帆影速递的规则。" ||
  die "without a safe command the sentence does not say what an administrator can do"
probe absent Button "允许通过防火墙" || die "a button is offered that cannot mend the firewall"
probe close || die "the staged window from the odd folder did not close"
wait "$window_pid" || die "the staged window from the odd folder exited with $?"
echo "PASS"
