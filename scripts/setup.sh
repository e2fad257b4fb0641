# Shared by ./run and ./test: install what a fresh Debian 12 machine lacks, then build.
# Sourced, not run.

# xvfb, openbox, xdotool and x11-utils give the end-to-end tests a private display with a real
# window manager, to type into the program and measure its window as the desktop sees it; trayer
# (a tray), dunst (a notification service) and dbus (a session bus) a desktop session around it.
# libfuse3-dev, fuse3 and pkg-config build and mount the share simulator of the share tests.
XUMA_PACKAGES=(cmake make g++ qt6-base-dev qt6-qpa-plugins libqt6sql6-sqlite libgtest-dev fonts-liberation2
               xvfb openbox xdotool x11-utils trayer dunst dbus libfuse3-dev fuse3 pkg-config libssl-dev)
XUMA_BUILD_DIR=${XUMA_BUILD_DIR:-build}

# Why the share tests cannot mount their simulated network share here; nothing when they can.
xuma_share_unavailable() {
  local sim=$XUMA_BUILD_DIR/tests/sharesim/xuma-share-sim why
  if [ ! -e /dev/fuse ]; then echo "there is no /dev/fuse"
  elif [ "$(id -u)" != 0 ]; then echo "mounting it needs root"
  elif ! command -v fusermount3 >/dev/null 2>&1; then echo "fusermount3 is missing (Debian package fuse3)"
  elif [ ! -x "$sim" ]; then echo "the simulator was not built (libfuse3-dev missing)"
  elif ! why=$("$sim" check 2>&1); then echo "a trial mount failed: $(echo "$why" | tail -n 1)"
  fi
}

# The Windows build and its tests under wine (./test --windows); scripts/windows-qt installs
# what the Windows Qt itself needs.
XUMA_WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix wine wine64 googletest ninja-build)
XUMA_WINDOWS_BUILD_DIR=${XUMA_WINDOWS_BUILD_DIR:-build-windows}

# The packages given (the Linux build's when none are) that are not installed. One question to
# dpkg for all of them: every ./run and ./test asks it, and one process per package took seconds.
xuma_missing_packages() {
  local p installed
  [ $# -gt 0 ] || set -- "${XUMA_PACKAGES[@]}"
  installed=$'\n'$(dpkg-query -W -f='${db:Status-Status} ${Package}\n' "$@" 2>/dev/null | sed -n 's/^installed //p' || true)$'\n'
  for p in "$@"; do
    [[ $installed == *$'\n'"$p"$'\n'* ]] || echo "$p"
  done
}

xuma_install_packages() {
  local missing
  missing=$(xuma_missing_packages "$@" | tr '\n' ' ')
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" != 0 ]; then
    echo "xuma needs these Debian packages first; as root run:" >&2
    echo "  apt-get update && apt-get install -y $missing" >&2
    exit 1
  fi
  echo "Installing: $missing"
  [ -n "${XUMA_APT_UPDATED:-}" ] || apt-get update -qq
  XUMA_APT_UPDATED=1
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
}

# Builds the given targets (all when none are given).
xuma_build() {
  if [ ! -f "$XUMA_BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S . -B "$XUMA_BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  local targets=()
  local t
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build "$XUMA_BUILD_DIR" -j "$(nproc)" "${targets[@]}"
}

# Wine's own settings for the Windows tests: one prefix kept in the cache (a new one takes many
# seconds to set up), no debug chatter, and no offer to install .NET or a browser engine.
xuma_wine_environment() {
  export WINEPREFIX=${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/xuma/wine}
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
}

# Builds xuma.exe and the Windows tests into $XUMA_WINDOWS_BUILD_DIR, against the static Windows
# Qt (built first when it is not in the cache yet).
xuma_build_windows() {
  local qt
  qt=$(scripts/windows-qt)
  if [ ! -f "$XUMA_WINDOWS_BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S . -B "$XUMA_WINDOWS_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" >/dev/null
  fi
  cmake --build "$XUMA_WINDOWS_BUILD_DIR" -j "$(nproc)"
}
