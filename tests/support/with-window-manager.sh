#!/usr/bin/env bash
# Runs a command on $DISPLAY with openbox managing that display, and exits with the command's code.
#   xvfb-run -a tests/support/with-window-manager.sh COMMAND [ARG...]
# A bare Xvfb display has no one to hand out focus: a window asked to become active there stays
# inactive, where on any desktop it would be the active one.
set -u
if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARG...]" >&2
  exit 2
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "$0: no DISPLAY to manage" >&2
  exit 2
fi

# openbox keeps its settings and caches under the home: a throwaway one keeps the user's untouched.
wm_home=$(mktemp -d)
env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u SESSION_MANAGER HOME="$wm_home" \
  openbox --sm-disable >"$wm_home/openbox.log" 2>&1 &
wm=$!

stop_window_manager() {
  kill "$wm" 2>/dev/null
  wait "$wm" 2>/dev/null
  rm -rf "$wm_home"
}
trap stop_window_manager EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

managing() {
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# openbox's first start reads its themes and fonts, which takes long on a busy machine.
deadline=$((SECONDS + 90))
until managing; do
  if ! kill -0 "$wm" 2>/dev/null; then
    echo "$0: openbox ended before it took the display:" >&2
    cat "$wm_home/openbox.log" >&2
    exit 1
  fi
  if [ "$SECONDS" -ge "$deadline" ]; then
    echo "$0: openbox did not take the display within 90 seconds" >&2
    exit 1
  fi
  sleep 0.1
done

"$@"
