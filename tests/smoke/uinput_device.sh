#!/usr/bin/env bash
# The real program told to use the virtual input device, with the stand-in for
# /dev/uinput preloaded: it creates the device at start-up and removes it when it
# ends on SIGTERM.
set -u
binary=$1
standin=$2
log=$(mktemp)
trap 'rm -f "$log"' EXIT
export QT_QPA_PLATFORM=offscreen VORNIC_INPUT=uinput VORNIC_STANDIN_UINPUT=$log
# The stand-in comes before the sanitizer's runtime in a sanitized build.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0"
LD_PRELOAD=$standin "$binary" >/dev/null 2>&1 &
pid=$!
for _ in $(seq 100); do
  grep -q 'created' "$log" && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if ! grep -q '^\[created "Vornic virtual input"\]' "$log"; then
  kill -TERM "$pid" 2>/dev/null
  wait "$pid"
  echo "vornic did not create the virtual input device; the device saw: $(cat "$log")"
  exit 1
fi
kill -TERM "$pid"
wait "$pid"
status=$?
if [ "$status" -ne 0 ]; then
  echo "vornic did not end cleanly on SIGTERM: status $status"
  exit 1
fi
if [ "$(cat "$log")" != '[created "Vornic virtual input"]; [destroyed]' ]; then
  echo "the device saw: $(cat "$log")"
  exit 1
fi
echo "vornic created the virtual input device and removed it on SIGTERM"
