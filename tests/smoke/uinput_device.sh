#!/usr/bin/env bash
# The real program told to use the virtual input device, with the stand-in for
# /dev/uinput preloaded. Usage: uinput_device.sh VORNIC PRELOAD [STEPS EVENTS]
# Without STEPS: it creates the device at start-up and removes it when it ends on
# SIGTERM. With STEPS (see tests/support/standin_user.cpp) a stand-in user and
# controller act in the window, and the device must receive exactly EVENTS
# before the program is stopped.
set -u
binary=$1
standin=$2
steps=${3:-}
events=${4:-}
created='[created "Vornic virtual input"]'
expected=$created
[ -n "$events" ] && expected="$created; $events"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
export QT_QPA_PLATFORM=offscreen VORNIC_INPUT=uinput VORNIC_STANDIN_UINPUT=$log
[ -n "$steps" ] && export VORNIC_STANDIN_SCRIPT=$steps
# The stand-in comes before the sanitizer's runtime in a sanitized build.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0"
LD_PRELOAD=$standin "$binary" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 200); do
  [ "$(cat "$log")" = "$expected" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
# A stop request while the window is still starting up is not seen (noted for
# main.cpp); give it the second that the other start-and-stop test gives.
[ -z "$steps" ] && sleep 1
kill -TERM "$pid" 2>/dev/null
wait "$pid"
status=$?
if [ "$(cat "$log")" != "$expected; [destroyed]" ]; then
  echo "the device saw:      $(cat "$log")"
  echo "instead of:          $expected; [destroyed]"
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "vornic did not end cleanly on SIGTERM: status $status"
  exit 1
fi
echo "the device saw: $(cat "$log")"
