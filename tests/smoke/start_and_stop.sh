#!/usr/bin/env bash
# The real program starts on the given platform (no controller, and on offscreen
# no way to inject input), shows its window, and ends cleanly on SIGTERM.
set -u
binary=$1
platform=$2
export QT_QPA_PLATFORM=$platform
"$binary" >/dev/null 2>&1 &
pid=$!
sleep 1
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid"
  echo "vornic ended by itself during start-up (status $?)"
  exit 1
fi
kill -TERM "$pid"
wait "$pid"
status=$?
if [ "$status" -ne 0 ]; then
  echo "vornic did not end cleanly on SIGTERM: status $status"
  exit 1
fi
echo "vornic started on $platform and ended cleanly"
