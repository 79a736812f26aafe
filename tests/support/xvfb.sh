# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
#
# The private X server of the sandbox scripts (tests/e2e/wine-sandbox.sh,
# tests/x11/x11-sandbox.sh), sourced by both:
#
#   . xvfb.sh
#   xvfb_start NAME DIR SCREEN    # NAME for messages, DIR for its files, SCREEN as WxH
#   ...
#   xvfb_stop                     # in the caller's cleanup
#
# xvfb_start exports DISPLAY once the server takes connections, or says why
# it did not start and exits 1 (the caller's EXIT trap still runs).

xvfb_pid=

xvfb_start() {
  # Xvfb picks a free display number itself and writes it to the fd.
  Xvfb -displayfd 3 -screen 0 "${3}x24" -nolisten tcp -noreset \
    3>"$2/display" >"$2/xvfb.log" 2>&1 &
  xvfb_pid=$!
  xvfb_tries=0
  while [ ! -s "$2/display" ]; do
    xvfb_tries=$((xvfb_tries + 1))
    if [ $xvfb_tries -gt 200 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
      echo "$1: Xvfb did not start:" >&2; cat "$2/xvfb.log" >&2; exit 1
    fi
    sleep 0.05
  done
  export DISPLAY=":$(cat "$2/display")"
}

xvfb_stop() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
}
