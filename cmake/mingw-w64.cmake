# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix).
# The posix flavour gives std::thread and std::mutex, which the store uses.
# Used twice: by scripts/windows-qt to build the static Qt (which keeps a copy of this file in
# its prefix and loads that copy from its own toolchain file), and by the xuma.exe build.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(XUMA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${XUMA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${XUMA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${XUMA_MINGW_TRIPLE}-windres)

# Headers, libraries and CMake packages come from the mingw root (and from prefixes the caller
# appends, such as the static Qt); programs that run during the build come from the host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${XUMA_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Tests built with this toolchain run under wine.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(XUMA_WINE NAMES wine wine64)
  if(XUMA_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${XUMA_WINE})
  endif()
endif()
