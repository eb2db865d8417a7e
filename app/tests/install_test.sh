#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that the programs,
# the desktop entry, Dolphin's service menu, Nautilus's extension, the icons
# and the manual page land in the usual places, that the desktop entry is
# valid, and that Nautilus's item starts the installed desktop entry
# (nautilus_menu_test.py, with Debian's Python and its nautilus-python
# typelib).
#
#   install_test.sh BUILD_FOLDER
set -euo pipefail

build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

fail() {
  echo "install_test: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null
[[ -x "$prefix/bin/kwsearch" ]] || fail "bin/kwsearch is missing"
[[ -x "$prefix/bin/kwsearch-cli" ]] || fail "bin/kwsearch-cli is missing"
[[ -f "$prefix/share/man/man1/kwsearch-cli.1" ]] || fail "the manual page is missing"
entry="$prefix/share/applications/kwsearch.desktop"
[[ -f "$entry" ]] || fail "the desktop entry is missing"
desktop-file-validate "$entry" || fail "the desktop entry is not valid"
# File managers offer it for a folder, which it opens in its folder box.
grep -qx 'Exec=kwsearch %f' "$entry" || fail "the desktop entry does not start kwsearch with a folder"
grep -qx 'MimeType=inode/directory;' "$entry" || fail "the desktop entry does not take folders"
grep -qx 'Icon=kwsearch' "$entry" || fail "the desktop entry does not name the icon"
# Dolphin's menu of a folder starts it on that folder.
menu="$prefix/share/kio/servicemenus/kwsearch.desktop"
[[ -f "$menu" ]] || fail "Dolphin's service menu is missing"
grep -qx 'MimeType=inode/directory;' "$menu" || fail "the service menu is not for folders"
grep -qx 'Exec=kwsearch %f' "$menu" || fail "the service menu does not start kwsearch with the folder"
grep -qx 'Name\[zh_CN\]=在此文件夹中查找' "$menu" || fail "the service menu lacks its Chinese name"
# Nautilus's menus of a folder, through nautilus-python, start it on that
# folder through the desktop entry.
extension="$prefix/share/nautilus-python/extensions/kwsearch.py"
[[ -f "$extension" ]] || fail "Nautilus's extension is missing"
/usr/bin/python3 "$(dirname "$0")/nautilus_menu_test.py" "$prefix/share" ||
  fail "Nautilus's item does not start kwsearch on its folder"
for size in 16 20 24 32 40 48 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/kwsearch.png"
  [[ -f "$icon" ]] || fail "no ${size}x${size} icon"
  # The PNG header: width and height, then 8 bits per channel and colour
  # type 6 (red, green, blue and alpha): 32 bits per pixel.
  header=$(od -An -tu1 -j16 -N10 "$icon" | xargs)
  side="0 0 $((size >> 8)) $((size & 255))"
  [[ $header == "$side $side 8 6" ]] ||
    fail "the ${size}x${size} icon is not $size x $size with 32 bits per pixel: $header"
done
echo "install_test: passed"
