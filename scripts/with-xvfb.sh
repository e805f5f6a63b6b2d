#!/usr/bin/env bash
# Runs a command under an X server of its own and stops the server after it:
#
#   scripts/with-xvfb.sh CMD [ARG...]
#
# Xvfb picks a free display itself (-displayfd) and says which once it accepts
# connections, so two of these never race for one number. DISPLAY is set for
# CMD; the exit status is CMD's. -noreset keeps the server as it is when its
# last client leaves (pointer, keymap changes). XVFB_SCREEN changes the screen
# (default 1024x768x24).
set -euo pipefail
if [ "$#" -eq 0 ]; then
  echo "usage: $0 CMD [ARG...]" >&2
  exit 2
fi

work=$(mktemp -d)
xvfb_pid=
stop_server() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop_server EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkfifo "$work/display"
Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${XVFB_SCREEN:-1024x768x24}" \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
# Ends with the number, or at once with nothing when the server gives up.
number=
read -r -t 60 number <"$work/display" || true
if [ -z "$number" ]; then
  echo "$0: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi

export DISPLAY=":$number"
status=0
"$@" || status=$?
exit "$status"
