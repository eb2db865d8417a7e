#!/usr/bin/env bash
# End-to-end test of the kwsearch window: starts the real program on a
# virtual X display with a small window manager, in a temporary folder that
# holds a "zj.ini"; types a keyword, clicks "查找", reads the results log
# through the clipboard, takes a screenshot, closes the window, and checks
# the exit code and the bytes of "zj.ini". Then searches a large generated
# tree (folders that links reach by millions of paths), sees the status
# band under the log change while the search runs, presses "停止", and
# expects the log to end with the stop line and the window to take input
# again; the same stop inside a large file whose matching lines are shown
# under its path. Then starts it once more on a screen of 144 pixels per inch, where
# the window must come up 1.5 times as large.
#
#   window_e2e.sh KWSEARCH ARTIFACT_FOLDER
#
# The screenshots are kept as ARTIFACT_FOLDER/kwsearch-window.png and
# kwsearch-window-144.png, the program's output as kwsearch-window.log.
# Every wait is bounded; the test fails with a message rather than hanging.
set -euo pipefail

kwsearch=$1
artifacts=$2
mkdir -p "$artifacts"
work=$(mktemp -d)
pids=()
program_log="$artifacts/kwsearch-window.log"
: >"$program_log"

cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "window_e2e: $*" >&2
  exit 1
}

# wait_for COMMAND...: runs COMMAND until it succeeds, for at most 20 s.
wait_for() {
  local deadline=$((SECONDS + 20))
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# start_program [ARGUMENT...]: starts kwsearch in the folder with "zj.ini"
# and sets $program and $window once its window is on screen.
start_program() {
  launch_program "$@"
  window=$(timeout 20 xdotool search --sync --onlyvisible --name 'www\.maruvo\.example$' | head -n1) ||
    fail "no window appeared: $(cat "$program_log")"
}
launch_program() {
  (cd "$work/run" && QT_QPA_PLATFORM=xcb exec "$kwsearch" "$@") >>"$program_log" 2>&1 &
  program=$!
  pids+=("$program")
}

# expect_client_area WIDTH HEIGHT
expect_client_area() {
  local geometry
  geometry=$(xwininfo -id "$window")
  grep -q "Width: $1\$" <<<"$geometry" && grep -q "Height: $2\$" <<<"$geometry" ||
    fail "the client area is not $1 x $2: $geometry"
}

# close_program: closes the window as a user does and expects exit code 0.
close_program() {
  xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
  exited() { ! kill -0 "$program"; }
  wait_for exited || fail "the program did not end after its window was closed"
  local status=0
  wait "$program" || status=$?
  [[ $status -eq 0 ]] || fail "exit code $status: $(cat "$program_log")"
}

# expect_settings FOLDER KEYWORD MASK: the bytes of "zj.ini".
expect_settings() {
  local expected actual
  expected=$(printf '%s\r\n%s\r\n%s\r\n' "$@" | od -An -tx1)
  actual=$(od -An -tx1 "$work/run/zj.ini")
  [[ "$actual" == "$expected" ]] || fail "zj.ini holds: $(cat -A "$work/run/zj.ini")"
}

for tool in Xvfb openbox xdotool xprop xwininfo xclip import; do
  command -v "$tool" >/dev/null || fail "$tool is missing; scripts/setup installs it"
done

# The tree to search and the remembered inputs.
mkdir -p "$work/run" "$work/tree/sub"
printf 'fn main() {}\nlet needle = 1;\n' >"$work/tree/a.rs"
printf 'fn main() {}\n' >"$work/tree/b.rs"
printf 'needle\n' >"$work/tree/c.txt"
printf '// deeper\nneedle\n' >"$work/tree/sub/d.rs"
printf '%s\r\n%s\r\n%s\r\n' "$work/tree" "fn main" "*.rs" >"$work/run/zj.ini"

# A virtual display (the server picks a free number) and a window manager.
Xvfb -displayfd 3 -screen 0 1800x1100x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
wait_for wm_ready || fail "the window manager did not start: $(cat "$work/openbox.log")"

# At 96 pixels per inch: the designed size, the caption, a search.
start_program
caption=$(LC_ALL=C.UTF-8 xprop -id "$window" _NET_WM_NAME)
[[ $caption == '_NET_WM_NAME(UTF8_STRING) = "Maruvo的关键词查找系统www.maruvo.example"' ]] ||
  fail "caption: $caption"
expect_client_area 917 599

# Type a new keyword, then search. Positions are the controls' own.
xdotool windowactivate --sync "$window"
xdotool mousemove --window "$window" 200 52 click 1            # keyword box
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 needle
xdotool mousemove --window "$window" 637 56 click 1            # 查找

# Read the log: select it all and copy it.
expected=$(printf '%s\n' "搜索开始...." "$work/tree/a.rs" "$work/tree/sub/d.rs" "搜索结束....")
log_is_complete() {
  xdotool mousemove --window "$window" 300 300 click 1          # results log
  xdotool key --clearmodifiers ctrl+a ctrl+c
  [[ "$(timeout 5 xclip -selection clipboard -o)" == "$expected" ]]
}
if ! wait_for log_is_complete; then
  import -window root "$artifacts/kwsearch-window.png" || true
  fail "the log does not read as expected: $(timeout 5 xclip -selection clipboard -o || true)"
fi
xdotool mousemove --window "$window" 300 300 click 1           # deselect
xdotool mousemove --window "$window" 800 500                   # out of the way
import -window root "$artifacts/kwsearch-window.png"
close_program
expect_settings "$work/tree" needle "*.rs"

# `kwsearch FOLDER`, as a file manager starts it: the folder, whose name
# holds spaces, CJK and a byte that is not UTF-8, goes into the folder box;
# the other boxes are as "zj.ini" has them; the close saves it.
named="$work/my files/合同 "$'\xe9'
mkdir -p "$named"
printf 'needle\n' >"$named/e.rs"
start_program "$named"
close_program
expect_settings "$named" needle "*.rs"
# A second word is an error dialog (captioned with the program's name)
# before the window; after OK the window comes, its boxes as "zj.ini" has
# them.
launch_program "$work/tree" "$named"
dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^kwsearch$' | head -n1) ||
  fail "no error dialog for a second argument: $(cat "$program_log")"
xdotool windowactivate --sync "$dialog" key --clearmodifiers Return
window=$(timeout 20 xdotool search --sync --onlyvisible --name 'www\.maruvo\.example$' | head -n1) ||
  fail "no window after the error dialog: $(cat "$program_log")"
close_program
expect_settings "$named" needle "*.rs"
printf '%s\r\n%s\r\n%s\r\n' "$work/tree" "needle" "*.rs" >"$work/run/zj.ini"

# A long search, stopped. Each of 30 folders holds a file and two links to
# the next folder, which is never one of its own ancestors: the walk passes
# through the last folders by millions of paths, far longer than the test
# waits, on a tree that costs nothing to make.
mkdir -p "$work/large"
for i in $(seq 0 29); do
  mkdir -p "$work/large/l$i"
  head -c 4096 /dev/zero >"$work/large/l$i/f.bin"
  if ((i < 29)); then
    ln -s "../l$((i + 1))" "$work/large/l$i/a"
    ln -s "../l$((i + 1))" "$work/large/l$i/b"
  fi
done
printf '%s\r\n%s\r\n%s\r\n' "$work/large" "nowhere" "*.bin" >"$work/run/zj.ini"
start_program
xdotool windowactivate --sync "$window"
# status_band FILE: a picture of the band under the log.
status_band() { import -window "$window" -crop 650x20+72+540 +repage "$1"; }
status_band "$work/band-before.png"
xdotool mousemove --window "$window" 637 56 click 1            # 查找
sleep 1
status_band "$work/band-1.png"
band_changed() {
  status_band "$work/band-2.png"
  [[ "$(compare -metric AE "$work/band-1.png" "$work/band-2.png" null: 2>&1 || true)" != 0 ]]
}
wait_for band_changed || fail "the status band did not change during the search"
[[ "$(compare -metric AE "$work/band-before.png" "$work/band-1.png" null: 2>&1 || true)" != 0 ]] ||
  fail "the status band stayed empty during the search"
import -window root "$artifacts/kwsearch-window-searching.png"
xdotool mousemove --window "$window" 637 56 click 1            # 停止
log_ends_with_stop() {
  xdotool mousemove --window "$window" 300 300 click 1          # results log
  xdotool key --clearmodifiers ctrl+a ctrl+c
  local log
  log=$(timeout 5 xclip -selection clipboard -o)
  [[ "$(head -n1 <<<"$log")" == "搜索开始...." && "$(tail -n1 <<<"$log")" == "搜索已停止...." ]]
}
if ! wait_for log_ends_with_stop; then
  import -window root "$artifacts/kwsearch-window-stopped.png" || true
  fail "the log does not end with the stop line: $(timeout 5 xclip -selection clipboard -o || true)"
fi
# The window takes input again: the keyword box is editable.
xdotool mousemove --window "$window" 200 52 click 1            # keyword box
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 again
keyword_taken() {
  xdotool mousemove --window "$window" 200 52 click 1
  xdotool key --clearmodifiers ctrl+a ctrl+c
  [[ "$(timeout 5 xclip -selection clipboard -o)" == "again" ]]
}
wait_for keyword_taken || fail "the keyword box takes no input after the stop"
xdotool mousemove --window "$window" 800 500
import -window root "$artifacts/kwsearch-window-stopped.png"
close_program
expect_settings "$work/large" again "*.bin"
printf '%s\r\n%s\r\n%s\r\n' "$work/tree" "needle" "*.rs" >"$work/run/zj.ini"

# The same with matching lines shown: a large file with the keyword on
# every line is read on for its lines, and the stop reaches inside it.
mkdir -p "$work/hits"
{ yes 'a needle on every line' || true; } | head -c $((256 << 20)) >"$work/hits/big.rs"
# More links to it, so that an optimised build, which counts a file's lines
# faster than the stop below comes, is still reading lines when it does.
for i in $(seq 2 40); do ln "$work/hits/big.rs" "$work/hits/big$i.rs"; done
printf 'matching_lines=1\r\n' >"$work/run/zj-options.ini"
printf '%s\r\n%s\r\n%s\r\n' "$work/hits" "needle" "*.rs" >"$work/run/zj.ini"
start_program
xdotool windowactivate --sync "$window"
xdotool mousemove --window "$window" 637 56 click 1            # 查找
sleep 1
xdotool mousemove --window "$window" 637 56 click 1            # 停止
if ! wait_for log_ends_with_stop; then
  import -window root "$artifacts/kwsearch-window-lines.png" || true
  fail "with matching lines, the log does not end with the stop line: $(timeout 5 xclip -selection clipboard -o || true)"
fi
log=$(timeout 5 xclip -selection clipboard -o)
[[ "$(sed -n 2p <<<"$log")" == "$work/hits/big"*.rs &&
  "$(sed -n 3p <<<"$log")" == "    1: a needle on every line" ]] ||
  fail "the matching lines do not follow their path: $(head -n 5 <<<"$log")"
xdotool mousemove --window "$window" 800 500
import -window root "$artifacts/kwsearch-window-lines.png"
close_program
rm -f "$work/hits/big"*.rs "$work/run/zj-options.ini"
printf '%s\r\n%s\r\n%s\r\n' "$work/tree" "needle" "*.rs" >"$work/run/zj.ini"

# At 144 pixels per inch, as the desktop tells X clients through Xft.dpi.
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$(printf 'Xft.dpi:\t144\n')"
start_program
expect_client_area 1376 899
import -window root "$artifacts/kwsearch-window-144.png"
close_program
expect_settings "$work/tree" needle "*.rs"
echo "window_e2e: passed; screenshots in $artifacts"
