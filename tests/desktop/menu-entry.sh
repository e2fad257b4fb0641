#!/bin/sh
# The menu entry that scripts/xuma-add-to-menu writes starts the program beside it, also from a
# share whose path has blanks, quotes and dollars in it; --remove takes it away again.
#   menu-entry.sh <source folder>
set -eu
src=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
share="$tmp/office share/\$HOME \"chat\" \`x\`"
mkdir -p "$share"
# A stand-in for the program that leaves a mark, to see that the entry started this very file.
printf '#!/bin/sh\n: > "$(dirname "$0")/started"\n' > "$share/xuma"
chmod +x "$share/xuma"
cp "$src/scripts/xuma-add-to-menu" "$src/assets/xuma.png" "$share/"
export XDG_DATA_HOME="$tmp/home"
"$share/xuma-add-to-menu" >/dev/null
entry="$XDG_DATA_HOME/applications/xuma.desktop"
icon="$XDG_DATA_HOME/icons/hicolor/256x256/apps/xuma.png"
cmp -s "$icon" "$src/assets/xuma.png" || { echo "the icon was not installed" >&2; exit 1; }
grep -qx 'Icon=xuma' "$entry" || { echo "the entry names no icon" >&2; exit 1; }
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$entry"
fi
if command -v gio >/dev/null 2>&1; then
  gio launch "$entry"
  i=0
  while [ ! -e "$share/started" ]; do
    i=$((i + 1))
    if [ $i -gt 400 ]; then
      echo "the entry did not start $share/xuma:" >&2
      cat "$entry" >&2
      exit 1
    fi
    sleep 0.05
  done
else
  echo "gio is not installed (Debian package libglib2.0-bin): the entry was not launched"
fi
"$share/xuma-add-to-menu" --remove >/dev/null
[ ! -e "$entry" ] && [ ! -e "$icon" ] || { echo "--remove left the entry" >&2; exit 1; }
echo ok
