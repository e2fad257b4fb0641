#!/usr/bin/env bash
# The store alone, built for Windows with mingw-w64 and its tests run under wine: the quick check
# of the Windows lock file, without the static Qt that xuma.exe needs (./test --windows builds
# and checks everything). Needs g++-mingw-w64-x86-64-posix, wine, wine64 and googletest.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${XUMA_WINDOWS_STORE_BUILD:-build-windows-store}
export WINEPREFIX=${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/xuma/wine} WINEDEBUG=${WINEDEBUG:--all}
if [ ! -f "$out/CMakeCache.txt" ]; then
  cmake -S . -B "$out" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" -DXUMA_WITH_UI=OFF \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$out" -j "$(nproc)" --target xuma_store_tests_windows
ctest --test-dir "$out" --output-on-failure
