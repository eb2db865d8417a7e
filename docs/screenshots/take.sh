#!/usr/bin/env bash
# Takes the window's screenshots in this folder: each front end at its
# designed size and maximised, on a virtual X display (Xvfb, openbox) of
# 1280 x 800 with the fonts of scripts/setup, after a search with matching
# lines and the preview on, the last matching line selected (the preview
# headed by its path and line number); at the designed size with the mask
# box's list of recent inputs open.
#
#   docs/screenshots/take.sh qt KWSEARCH              # build-dev/bin/kwsearch
#   docs/screenshots/take.sh wine KWSEARCH_EXE WINEPREFIX
#
# Writes qt-default.png and qt-maximised.png, or windows-default.png and
# windows-maximised.png.
set -euo pipefail
kind=$1
program=$(realpath "$2")
out=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
pids=()
cleanup() {
  [[ $kind == wine ]] && wineserver -k 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/run" "$work/tree/src/node_modules/x" "$work/tree/docs"
printf 'fn main() {}\nlet needle = 1;\n' >"$work/tree/src/main.rs"
printf 'needle\n' >"$work/tree/src/lib.rs"
printf 'needle\n' >"$work/tree/src/node_modules/x/index.rs"
printf '合同编号 needle\n' >"$work/tree/docs/合同.rs"
if [[ $kind == wine ]]; then
  folder="Z:${work//\//\\}\\tree"
  other='C:\\Users\\me\\projects'
else
  folder="$work/tree"
  other=/home/me/projects
fi
printf '%s\r\nneedle\r\n*.rs\r\n' "$folder" >"$work/run/zj.ini"
printf 'folder=%s\r\nfolder=%s\r\nkeyword=needle\r\nkeyword=fn main\r\nmask=*.rs\r\nmask=*.cpp;*.h\r\nmask=*.txt\r\n' \
  "$folder" "$other" >"$work/run/zj-recent.ini"
printf 'exclude=node_modules;build\r\nmatching_lines=1\r\npreview=1\r\n' >"$work/run/zj-options.ini"

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
openbox --sm-disable >/dev/null 2>&1 &
pids+=($!)
sleep 1

if [[ $kind == wine ]]; then
  export WINEPREFIX=$(realpath "$3") WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  wineserver -p
  wineboot -i >/dev/null 2>&1
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
    /v Tahoma /t REG_MULTI_SZ /d 'wqy-microhei.ttc,WenQuanYi Micro Hei' /f >/dev/null 2>&1
  (cd "$work/run" && exec wine "$program") >/dev/null 2>&1 &
  name=windows
else
  (cd "$work/run" && exec "$program") >/dev/null 2>&1 &
  name=qt
fi
pids+=($!)
window=$(timeout 60 xdotool search --sync --onlyvisible --name 'www\.maruvo\.example$' | head -n1)
xdotool windowmove "$window" 40 30
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
sleep 1

# shoot NAME: the screen, or with CROP (WxH+X+Y) a part of it.
shoot() {
  sleep 1
  if [[ -n ${crop:-} ]]; then
    import -window root -crop "$crop" +repage "$out/$1"
  else
    import -window root "$out/$1"
  fi
}

# A search, a matching line selected for the preview, then the mask box's
# list (Alt+Down) at the designed size.
xdotool mousemove --window "$window" 637 56 click 1
sleep 2
# The last matching line, reached with the keyboard from the log's end: the
# walk's order (the system's listing order) and the rows' height differ
# between the front ends, so a click at one place in the log picks a path's
# line in one of them, whose preview is headed by the path alone.
select_matching_line() {
  xdotool mousemove --window "$window" 300 130 click 1
  xdotool key --clearmodifiers ctrl+End Up Up
  sleep 1
}
select_matching_line
xdotool mousemove --window "$window" 467 50 click 1
xdotool key --clearmodifiers ctrl+a BackSpace
xdotool key --clearmodifiers alt+Down
[[ $kind == wine ]] && xdotool type --delay 50 '*'
# The window with its frame, as the window manager draws it.
frame=$(xwininfo -id "$window")
left=$(awk '/Absolute upper-left X/ {print $NF}' <<<"$frame")
top=$(awk '/Absolute upper-left Y/ {print $NF}' <<<"$frame")
width=$(awk '/^ *Width:/ {print $NF}' <<<"$frame")
height=$(awk '/^ *Height:/ {print $NF}' <<<"$frame")
read -r fl fr ft fb < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
crop="$((width + fl + fr))x$((height + ft + fb))+$((left - fl))+$((top - ft))"
shoot "$name-default.png"
xdotool key Escape
xdotool key --clearmodifiers ctrl+a BackSpace
xdotool type --delay 50 '*.rs'
sleep 0.5
xdotool key Escape

# Maximised (a double click on the title bar), after a search.
maximised() { xprop -id "$window" _NET_WM_STATE | grep -q MAXIMIZED_HORZ; }
for _ in 1 2 3; do
  maximised && break
  xdotool mousemove $((left + 200)) $((top - ft / 2)) click --repeat 2 --delay 80 1
  sleep 2
done
maximised || { echo "take.sh: the window was not maximised" >&2; exit 1; }
xdotool mousemove --window "$window" 637 56 click 1
sleep 2
select_matching_line
crop=
shoot "$name-maximised.png"
echo "take.sh: $out/$name-default.png $out/$name-maximised.png"
