#!/usr/bin/env bash
# Smoke test of kwsearch.exe under Wine, on the X display (with a window
# manager) that scripts/test-windows provides: starts the program in a
# temporary folder that holds a "zj.ini", checks the window's title, clicks
# "查找", reads the results log through the clipboard, changes the mask,
# takes a screenshot, closes the window with Alt+F4, and checks the exit
# code and the bytes of "zj.ini". Then starts it once more without the
# file, where the error dialog comes first, and presses Abort.
#
#   smoke_test.sh KWSEARCH_EXE ARTIFACT_FOLDER
#
# The screenshots are kept as ARTIFACT_FOLDER/kwsearch-wine.png and
# kwsearch-wine-error.png. Every wait
# is bounded; the test fails with a message rather than hanging.
set -euo pipefail

kwsearch=$1
artifacts=$2
mkdir -p "$artifacts"
[[ -n "${DISPLAY:-}" ]] || { echo "smoke_test: no X display" >&2; exit 1; }

work=$(mktemp -d)
program=
cleanup() {
  [[ -n "$program" ]] && kill "$program" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "smoke_test: $*" >&2
  exit 1
}

# The tree to search, and the window's remembered inputs. Wine shows the
# host's root folder as drive Z:.
mkdir -p "$work/tree/sub"
printf 'fn main() {}\n' >"$work/tree/a.rs"
printf 'nothing here\n' >"$work/tree/c.rs"
printf 'x\r\nfn main\r\n' >"$work/tree/sub/b.rs"
tree="Z:${work//\//\\}\\tree"
printf '%s\r\nfn main\r\n*.rs\r\n' "$tree" >"$work/zj.ini"

title='Maruvo的关键词查找系统www.maruvo.example'
(cd "$work" && exec wine "$kwsearch") >"$artifacts/kwsearch-wine.log" 2>&1 &
program=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name 'www\.maruvo\.example$' | head -n1) ||
  fail "no window appeared"
[[ "$(xdotool getwindowname "$window")" == "$title" ]] ||
  fail "title is '$(xdotool getwindowname "$window")'"
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true

# The button and the log, at their places in the client area (96 pixels
# per inch, Wine's default).
xdotool mousemove --window "$window" 637 56 click 1
sleep 1
xdotool mousemove --window "$window" 300 300 click 1
xdotool key ctrl+a ctrl+c
sleep 0.5
log=$(timeout 5 xclip -o -selection clipboard | tr -d '\r') || fail "nothing on the clipboard"
expected=$(printf '搜索开始....\n%s\\a.rs\n%s\\sub\\b.rs\n搜索结束....' "$tree" "$tree")
[[ "$log" == "$expected" ]] || fail "the results log holds:
$log
expected:
$expected"

# A new mask, typed into the mask box, is what closing saves.
xdotool mousemove --window "$window" 467 50 click 1
xdotool key End BackSpace BackSpace BackSpace BackSpace
xdotool type --delay 20 '*.txt'
sleep 0.5
import -window root "$artifacts/kwsearch-wine.png"

xdotool key alt+F4
for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program" 2>/dev/null && fail "the window did not close"
status=0
wait "$program" || status=$?
program=
[[ $status -eq 0 ]] || fail "exit code $status"

expected_file=$(printf '%s\r\nfn main\r\n*.txt\r\n' "$tree" | od -An -tx1)
[[ "$(od -An -tx1 <"$work/zj.ini")" == "$expected_file" ]] ||
  fail "zj.ini holds: $(od -c <"$work/zj.ini")"
# `kwsearch.exe FOLDER`, as Explorer's "在此文件夹中查找" starts it: the
# folder, whose name holds spaces and CJK, goes into the folder box, and the
# close saves it with the other boxes as "zj.ini" had them.
mkdir -p "$work/tree/我的 文件"
named="$tree\\我的 文件"
(cd "$work" && exec wine "$kwsearch" "$named") >>"$artifacts/kwsearch-wine.log" 2>&1 &
program=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name 'www\.maruvo\.example$' | head -n1) ||
  fail "no window appeared for kwsearch.exe FOLDER"
sleep 0.5
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
xdotool key alt+F4
for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program" 2>/dev/null && fail "the window did not close"
status=0
wait "$program" || status=$?
program=
[[ $status -eq 0 ]] || fail "exit code $status"
expected_file=$(printf '%s\r\nfn main\r\n*.txt\r\n' "$named" | od -An -tx1)
[[ "$(od -An -tx1 <"$work/zj.ini")" == "$expected_file" ]] ||
  fail "after kwsearch.exe FOLDER, zj.ini holds: $(od -c <"$work/zj.ini")"

# Started again without "zj.ini": the error dialog comes before the window,
# and Abort ends the program at once with exit code 0, saving nothing.
rm "$work/zj.ini"
(cd "$work" && exec wine "$kwsearch") >>"$artifacts/kwsearch-wine.log" 2>&1 &
program=$!
dialog=$(timeout 30 xdotool search --sync --onlyvisible --name '^kwsearch$' | head -n1) ||
  fail "no error dialog appeared"
sleep 0.5
import -window root "$artifacts/kwsearch-wine-error.png"
xdotool windowactivate --sync "$dialog" >/dev/null 2>&1 || true
xdotool key Tab space  # from "&OK", which has the focus, to "Abort"
for _ in $(seq 100); do kill -0 "$program" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program" 2>/dev/null && fail "Abort did not end the program"
status=0
wait "$program" || status=$?
program=
[[ $status -eq 0 ]] || fail "exit code $status after Abort"
[[ ! -e "$work/zj.ini" ]] || fail "Abort saved zj.ini"

echo "smoke_test: window, search, close, zj.ini and Abort as expected; screenshots in $artifacts"
