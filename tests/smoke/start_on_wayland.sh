#!/usr/bin/env bash
# The real program in a Wayland session without XWayland (weston's headless
# backend, no DISPLAY): Qt's Wayland platform makes and draws its window, and it
# ends cleanly on SIGTERM. Without that platform Qt finds none and aborts.
# Usage: start_on_wayland.sh VORNIC VERSION
set -u
binary=$1
version=$2
command -v weston >/dev/null || { echo "weston is missing; scripts/deps.sh test installs it"; exit 1; }
# A runtime folder of our own (mktemp makes it 0700, as Wayland wants), never the user's.
runtime=$(mktemp -d)
socket=wayland-vornic-smoke
vornic_pid=""
weston_pid=""
cleanup() {
  [ -n "$vornic_pid" ] && kill -KILL "$vornic_pid" 2>/dev/null
  if [ -n "$weston_pid" ]; then
    kill -TERM "$weston_pid" 2>/dev/null
    wait "$weston_pid" 2>/dev/null
  fi
  rm -rf "$runtime"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  # The program's own words, without the protocol trace.
  grep -v '^\[' "$runtime/vornic.err" 2>/dev/null | head -20 | sed 's/^/  stderr: /'
  exit 1
}

env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so \
  --socket=$socket --idle-time=0 --log="$runtime/weston.log" >/dev/null 2>&1 &
weston_pid=$!
for _ in $(seq 200); do
  [ -S "$runtime/$socket" ] && break
  kill -0 "$weston_pid" 2>/dev/null || break
  sleep 0.05
done
[ -S "$runtime/$socket" ] || { cat "$runtime/weston.log" 2>/dev/null; fail "weston did not start"; }

# The client's side of the protocol, on standard error, tells when the window is
# made and drawn. VORNIC_INPUT=xtest, which cannot be met here, keeps a writable
# /dev/uinput of this machine out of it.
env -u DISPLAY -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=$socket \
  WAYLAND_DEBUG=client VORNIC_INPUT=xtest "$binary" >/dev/null 2>"$runtime/vornic.err" &
vornic_pid=$!
shown=""
for _ in $(seq 200); do
  if grep -qF "set_title(\"Vornic v$version\")" "$runtime/vornic.err" &&
    grep -q 'wl_surface@[0-9]*\.attach(wl_buffer@' "$runtime/vornic.err"; then
    shown=1
    break
  fi
  kill -0 "$vornic_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$shown" ]; then
  if ! kill -0 "$vornic_pid" 2>/dev/null; then
    wait "$vornic_pid"
    status=$?
    vornic_pid=""
    fail "vornic ended by itself during start-up on Wayland (status $status)"
  fi
  fail "vornic's window \"Vornic v$version\" was not drawn on Wayland within 10 s"
fi
kill -TERM "$vornic_pid"
wait "$vornic_pid"
status=$?
vornic_pid=""
[ "$status" -eq 0 ] || fail "vornic did not end cleanly on SIGTERM: status $status"
echo "vornic drew its window on Wayland without XWayland and ended cleanly"
