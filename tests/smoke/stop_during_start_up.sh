#!/usr/bin/env bash
# A stop request at any moment of start-up ends the program: Ctrl+C right after
# starting it must not leave a window that only SIGKILL can close.
set -u
binary=$1
export QT_QPA_PLATFORM=offscreen
failures=0
for delay in 0.05 0.1 0.15 0.2 0.3 0.5; do
  "$binary" >/dev/null 2>&1 &
  pid=$!
  sleep "$delay"
  kill -TERM "$pid" 2>/dev/null
  ended=no
  for _ in $(seq 100); do
    if ! kill -0 "$pid" 2>/dev/null; then ended=yes; break; fi
    sleep 0.05
  done
  if [ "$ended" = no ]; then
    echo "vornic still runs 5 s after SIGTERM sent $delay s after its start"
    kill -KILL "$pid" 2>/dev/null
    failures=$((failures + 1))
  fi
  wait "$pid" 2>/dev/null
done
[ "$failures" -eq 0 ] && echo "vornic ended on every stop request during start-up"
exit "$failures"
