#!/usr/bin/env bash
# Builds the Debian package and checks it as a user's system would meet it:
# desktop-file-validate, appstreamcli, lintian (no errors, and every warning one
# that the README names), then installs it with apt, runs the installed program
# (--version with no display, and its window under an Xvfb of our own until the
# window is mapped; a click on the contact label opens the installed guide),
# removes it again and checks that nothing of it is left in /usr.
# Installing needs root (sudo when not root). Usage: scripts/package-check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
build=build/package
step() { echo "== package-check: $*"; }
die() { echo "package-check: $*" >&2; exit 1; }

# ---- Build, with the flags Debian builds its packages with ----
step "building the package"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Given on every configure, not through the environment, which CMake reads only
# into a new build folder; CMake knows no CPPFLAGS, so _FORTIFY_SOURCE goes with
# the compiler's flags.
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" \
  -DVORNIC_BUILD_TESTS=OFF -DVORNIC_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
rm -f "$build"/vornic_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/vornic_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || die "expected one vornic_*.deb in $build"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
[ "$(basename "$deb")" = "vornic_${version}_${arch}.deb" ] || die "$deb is not named vornic_<version>_<arch>.deb"
dpkg-deb -f "$deb" Package Version Architecture Depends

# ---- Static checks of what it contains ----
work=$(mktemp -d)
cleanup() {
  [ -n "${vornic_pid:-}" ] && kill "$vornic_pid" 2>/dev/null
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  if [ -n "${installed:-}" ]; then
    $sudo apt-get -o DPkg::Lock::Timeout=600 purge -y -qq vornic >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
dpkg-deb -x "$deb" "$work/root"
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/files"

step "desktop-file-validate, appstreamcli validate --no-net"
desktop-file-validate "$work"/root/usr/share/applications/*.desktop
appstreamcli validate --no-net "$work"/root/usr/share/metainfo/*.metainfo.xml
for needed in /usr/bin/vornic /usr/share/man/man1/vornic.1.gz /usr/share/doc/vornic/copyright \
  /usr/share/doc/vornic/README.md /usr/share/doc/vornic/docs/testing.md \
  /usr/share/doc/vornic/docs/performance.md /usr/share/doc/vornic/docs/screenshot.png \
  /usr/share/vornic/guide/index.html \
  /usr/share/icons/hicolor/scalable/apps/org.vornic.Vornic.svg \
  /usr/share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256}/apps/org.vornic.Vornic.png; do
  grep -qx "$needed" "$work/files" || die "the package lacks $needed"
done

# Built in a folder configured for /usr/local, the page names the guide where the package puts it.
zcat "$work/root/usr/share/man/man1/vornic.1.gz" | grep -qx '\.I /usr/share/vornic/guide/index\.html' ||
  die "the manual page does not name the guide at /usr/share/vornic/guide/index.html"

step "lintian"
# Errors fail; a warning fails unless the README's Install section names and justifies it.
lintian --display-info "$deb" 2>/dev/null | tee "$work/lintian" || true
if grep -q '^E: ' "$work/lintian"; then die "lintian reports errors"; fi
while read -r tag; do
  grep -q "\`$tag\`" README.md || die "lintian warns '$tag', which the README does not justify"
done < <(sed -n 's/^W: [^ ]* \([^ ]*\).*/\1/p' "$work/lintian" | sort -u)

# ---- Installed as a user installs it ----
# One installed copy at a time on a shared machine.
exec 9>/tmp/vornic-package-check.lock
flock 9
if dpkg-query -W -f='${Status}' vornic 2>/dev/null | grep -q "install ok installed"; then
  die "vornic is installed already; remove it first (apt-get purge vornic)"
fi
# Files from another install (cmake --install, say) would be taken for leftovers.
before=$(find /usr -iname '*vornic*' 2>/dev/null)
[ -z "$before" ] || die "files named vornic are in /usr already, not from the package: $before"
step "apt-get install ./$(basename "$deb")"
installed=1
$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
  "./$deb" >"$work/apt-install" 2>&1 || { cat "$work/apt-install"; die "apt-get install failed"; }

step "installed vornic --version with no display"
got=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM /usr/bin/vornic --version)
[ "$got" = "Vornic $version" ] || die "installed vornic --version printed '$got'"
echo "$got"
man_page=$(man -w vornic 2>/dev/null || true)
[ "$man_page" = /usr/share/man/man1/vornic.1.gz ] || die "man -w vornic found '$man_page'"

step "installed vornic under Xvfb until its window is mapped"
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -noreset -nolisten tcp -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done
# A stand-in for the desktop's opener, to learn what the contact label opens.
mkdir -p "$work/opener"
cat >"$work/opener/xdg-open" <<OPENER
#!/bin/sh
echo "\$1" >>"$work/opened"
OPENER
chmod +x "$work/opener/xdg-open"
(cd / && PATH="$work/opener:$PATH" exec env -u QT_QPA_PLATFORM DISPLAY=":$display" /usr/bin/vornic \
  >/dev/null 2>&1) &
vornic_pid=$!
mapped=""
for _ in $(seq 100); do
  if DISPLAY=":$display" xwininfo -name "Vornic v$version" 2>/dev/null | grep -q 'Map State: IsViewable'; then
    mapped=1
    break
  fi
  kill -0 "$vornic_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$mapped" ] || die "the installed vornic's window was not mapped within 10 s"
echo "window \"Vornic v$version\" mapped on :$display"

step "the contact label opens the installed guide"
eval "$(DISPLAY=":$display" xdotool search --name "^Vornic v$version\$" getwindowgeometry --shell)"
# The label's upper part, above the joystick test's frame.
DISPLAY=":$display" xdotool mousemove $((X + 60)) $((Y + 70)) click 1
for _ in $(seq 50); do [ -s "$work/opened" ] && break; sleep 0.1; done
opened=$(cat "$work/opened" 2>/dev/null || true)
[ "$opened" = "file:///usr/share/vornic/guide/index.html" ] || die "the contact label opened '$opened'"
[ -f /usr/share/vornic/guide/index.html ] || die "the guide the contact label opens is not installed"
echo "opened $opened"
kill -TERM "$vornic_pid"
status=0
wait "$vornic_pid" || status=$?
vornic_pid=""
[ "$status" -eq 0 ] || die "the installed vornic ended with status $status on SIGTERM"
kill "$xvfb_pid" 2>/dev/null || true
xvfb_pid=""

# ---- Removed, it leaves nothing behind ----
step "apt-get purge vornic"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 purge -y -qq vornic \
  >"$work/apt-purge" 2>&1 || { cat "$work/apt-purge"; die "apt-get purge failed"; }
installed=""
left=()
while read -r path; do
  [ -f "$path" ] || [ -L "$path" ] && left+=("$path")
done < <(grep -v '/$' "$work/files")
while read -r path; do left+=("$path"); done < <(find /usr -iname '*vornic*' 2>/dev/null)
if [ ${#left[@]} -ne 0 ]; then
  printf '  left: %s\n' "${left[@]}" >&2
  die "removing the package left files in /usr"
fi
echo "package-check: vornic $version built, checked, installed, started, removed: nothing left in /usr"
