#!/usr/bin/env bash
# Builds the store for Windows with mingw-w64 and runs a smoke test of it under wine, so the
# Windows lock file is compiled and exercised from Linux. Not part of ./test: it needs
#   apt-get install g++-mingw-w64-x86-64-posix wine wine64
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${TMPDIR:-/tmp}/xuma-windows-smoke
mkdir -p "$out"
x86_64-w64-mingw32-g++-posix -std=c++20 -O1 -Wall -Wextra -I. -static -o "$out/smoke.exe" \
  tests/windows/StoreSmoke.cpp store/Lines.cpp store/LineCount.cpp store/Names.cpp store/DataFolder.cpp \
  store/LineFile.cpp store/Liveness.cpp store/UserDirectory.cpp store/Inbox.cpp store/Payloads.cpp store/LockedFile.cpp store/LockedFile_win.cpp
WINEDEBUG=-all wine "$out/smoke.exe"
