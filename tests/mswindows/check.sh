#!/usr/bin/env bash
# The store alone for Windows, without the static Qt that xuma.exe needs (./test --windows builds
# and checks everything): built with mingw-w64, its tests run under wine, then the mixed run of
# the store under wine beside the Linux store on one folder. Needs g++-mingw-w64-x86-64-posix,
# wine, wine64 and googletest, and what ./test installs.
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/setup.sh
windows=${XUMA_WINDOWS_STORE_BUILD:-build-windows-store}
linux=${XUMA_MIXED_STORE_BUILD:-build-mixed-store}
xuma_wine_environment
if [ ! -f "$windows/CMakeCache.txt" ]; then
  cmake -S . -B "$windows" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64.cmake" -DXUMA_WITH_UI=OFF \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$windows" -j "$(nproc)" --target xuma_store_tests xuma_store_peer
ctest --test-dir "$windows" --output-on-failure
if [ ! -f "$linux/CMakeCache.txt" ]; then
  cmake -S . -B "$linux" -DXUMA_WITH_UI=OFF -DXUMA_WINDOWS_BUILD="$PWD/$windows" >/dev/null
fi
cmake --build "$linux" -j "$(nproc)" --target xuma_mixed_tests
ctest --test-dir "$linux" --output-on-failure -L windows
