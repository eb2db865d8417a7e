#!/usr/bin/env bash
# Starts the real kwsearch where no window can open: no display named in the
# environment, a display that nobody serves, the X11 platform asked for by
# hand without a display. Each time the program must end at once with 1,
# print nothing on stdout, and say in one line on stderr that it needs a
# desktop session and that kwsearch-cli searches without one.
#
#   no_display_test.sh KWSEARCH
set -euo pipefail

kwsearch=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
  echo "no_display_test: $*" >&2
  exit 1
}

# A display number that no X server on this machine serves.
unserved=""
for number in $(seq 64000 64100); do
  if [[ ! -e "/tmp/.X11-unix/X$number" && ! -e "/tmp/.X$number-lock" ]]; then
    unserved=":$number"
    break
  fi
done
[[ -n "$unserved" ]] || fail "no free display number"

# name | environment beyond the variables that are always removed
cases=(
  "nothing named|"
  "a display nobody serves|DISPLAY=$unserved"
  "X11 asked for without a display|QT_QPA_PLATFORM=xcb"
  "empty variables|DISPLAY= WAYLAND_DISPLAY= QT_QPA_PLATFORM="
)
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  read -r -a extra <<<"${entry#*|}"
  status=0
  timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${extra[@]}" \
    "$kwsearch" >out.txt 2>err.txt || status=$?
  [[ $status -eq 1 ]] || fail "$name: exit status $status, not 1 (stderr: $(cat err.txt))"
  [[ ! -s out.txt ]] || fail "$name: wrote to stdout: $(cat out.txt)"
  [[ $(wc -l <err.txt) -eq 1 ]] || fail "$name: stderr is not one line: $(cat err.txt)"
  grep -q 'desktop session' err.txt || fail "$name: no word of a desktop session: $(cat err.txt)"
  grep -q 'kwsearch-cli' err.txt || fail "$name: no word of kwsearch-cli: $(cat err.txt)"
  [[ ! -e zj.ini ]] || fail "$name: wrote zj.ini"
done
echo "no_display_test: passed (${#cases[@]} cases)"
