# Shared by ./run and ./test: install what a fresh Debian 12 machine lacks, then build.
# Sourced, not run.

# xvfb, openbox, xdotool and x11-utils give the end-to-end tests a private display with a real
# window manager, to type into the program and measure its window as the desktop sees it.
XUMA_PACKAGES=(cmake make g++ qt6-base-dev qt6-qpa-plugins libgtest-dev fonts-liberation2
               xvfb openbox xdotool x11-utils)
XUMA_BUILD_DIR=${XUMA_BUILD_DIR:-build}

xuma_missing_packages() {
  local p
  for p in "${XUMA_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

xuma_install_packages() {
  local missing
  missing=$(xuma_missing_packages | tr '\n' ' ')
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" != 0 ]; then
    echo "xuma needs these Debian packages first; as root run:" >&2
    echo "  apt-get update && apt-get install -y $missing" >&2
    exit 1
  fi
  echo "Installing: $missing"
  apt-get update -qq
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
