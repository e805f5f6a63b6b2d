#!/usr/bin/env bash
# The real program's command line with no desktop session at all: what it prints,
# where, and its exit status. Usage: command_line.sh VORNIC VERSION
set -u
binary=$1
version=$2
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# No display of any kind: the answers must not need one.
run() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$binary" "$@" >"$work/out" 2>"$work/err"
  echo $?
}
fail() {
  echo "FAIL vornic $1: $2"
  echo "  stdout: $(head -c 300 "$work/out")"
  echo "  stderr: $(head -c 300 "$work/err")"
  failures=$((failures + 1))
}
lines() { grep -c '' "$1"; }

# arguments | status | stdout, as an extended regular expression over all of it ("" for empty) | stderr
cases=(
  "--help|0|^Usage: vornic \[options\]
.*-h, --help .*-v, --version |"
  "-h|0|^Usage: vornic \[options\]|"
  "--version|0|^Vornic ${version//./\\.}
\$|"
  "-v|0|^Vornic ${version//./\\.}
\$|"
  "-platform offscreen --version|0|^Vornic ${version//./\\.}
\$|"
  "--bogus|2||^vornic: Unknown option 'bogus'\. Try 'vornic --help'\.
\$"
  "--help --bogus|2||^vornic: Unknown option 'bogus'\."
  "stray|2||^vornic: Unexpected argument 'stray'\. Try 'vornic --help'\.
\$"
  "-platform|2||^vornic: Missing value after '-platform'\."
  "|1||DISPLAY"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r -d '' args status out_re err_re <<<"$entry" || true
  err_re=${err_re%$'\n'}
  # shellcheck disable=SC2086  # the arguments are words
  got=$(run $args)
  label="'$args'"
  [ "$got" = "$status" ] || fail "$label" "exit status $got, expected $status"
  for stream in out err; do
    re=out_re; [ $stream = err ] && re=err_re
    pattern=${!re}
    if [ -z "$pattern" ]; then
      [ -s "$work/$stream" ] && fail "$label" "std$stream should be empty"
    else
      # The whole stream as one text, so that a pattern can span lines.
      text=$(cat "$work/$stream"; echo x)
      text=${text%x}
      [[ $text =~ $pattern ]] || fail "$label" "std$stream does not match: $pattern"
    fi
  done
  # A rejected command line says so in exactly one line.
  if [ "$status" = 2 ] && [ "$(lines "$work/err")" != 1 ]; then
    fail "$label" "$(lines "$work/err") lines on stderr, expected 1"
  fi
done

# -h and --help say the same.
run --help >/dev/null; cp "$work/out" "$work/long"
run -h >/dev/null
cmp -s "$work/out" "$work/long" || fail "-h" "prints other help than --help"

# A DISPLAY that no X server answers: one line that says so, and status 1 rather
# than the toolkit's abort.
env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:987654 "$binary" >"$work/out" 2>"$work/err"
status=$?
[ "$status" = 1 ] || fail "with DISPLAY=:987654" "exit status $status, expected 1"
[ "$(cat "$work/err")" = 'vornic: cannot open the display ":987654" (DISPLAY): no X server answers there.' ] ||
  fail "with DISPLAY=:987654" "stderr is not the one line about the display"
[ -s "$work/out" ] && fail "with DISPLAY=:987654" "stdout should be empty"

# Qt's own options reach Qt: with -platform and no DISPLAY, the window starts.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$binary" -platform offscreen >/dev/null 2>&1 &
pid=$!
sleep 1
if kill -0 "$pid" 2>/dev/null; then
  kill -TERM "$pid"
  wait "$pid"
  status=$?
  [ "$status" = 0 ] || { echo "FAIL vornic -platform offscreen: status $status on SIGTERM"; failures=$((failures + 1)); }
else
  wait "$pid"
  echo "FAIL vornic -platform offscreen: ended by itself (status $?)"
  failures=$((failures + 1))
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "command line: ${#cases[@]} cases and -platform offscreen as expected"
