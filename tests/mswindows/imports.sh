#!/bin/sh
# A program for Windows is one file when every DLL it imports is part of Windows itself: here,
# an API set or one that wine's system folder holds (wine brings the system DLLs, never a compiler's run-time
# or Qt). Reads the import table with mingw's objdump.
#   imports.sh PROGRAM.exe
set -eu
exe=$1
system=${WINEPREFIX:-$HOME/.wine}/drive_c/windows/system32
if [ ! -d "$system" ]; then
  WINEDEBUG=-all wineboot -i >/dev/null 2>&1 || true
fi
[ -d "$system" ] || { echo "no wine prefix at ${WINEPREFIX:-$HOME/.wine}" >&2; exit 1; }
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
[ -n "$dlls" ] || { echo "no imports read from $exe" >&2; exit 1; }
missing=
for dll in $dlls; do
  # API sets (api-ms-win-..., ext-ms-...) are names the Windows loader maps onto its own DLLs;
  # wine's folder holds only some of them as files.
  case $dll in api-ms-win-*|ext-ms-*) continue ;; esac
  ls "$system" | tr 'A-Z' 'a-z' | grep -qx "$dll" || missing="$missing $dll"
done
if [ -n "$missing" ]; then
  echo "$exe needs DLLs that are not part of Windows:$missing" >&2
  exit 1
fi
echo "$exe imports only system DLLs:" $dlls
