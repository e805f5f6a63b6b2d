#!/usr/bin/env bash
# Builds the Debian package as the README's Install section does, with Debian's
# build flags, and checks it as a user's system would meet it:
# desktop-file-validate, appstreamcli, lintian (no errors, every warning one that
# the README names, no hardening tag of any level), the hardening in the binary
# itself, and where a report goes (built once without the maintainer's and the
# project's address and once with them: never a made-up address). Then it
# installs the package built without them with apt, runs the installed program
# (--version with no display, its window under an Xvfb of our own until the window
# is mapped, where a click on the contact label opens the installed guide, and its
# window under a Wayland compositor without XWayland), removes it again and checks
# that nothing of it is left in /usr.
# Installing needs root: sudo when not root, or su where there is no sudo.
# Usage: scripts/package-check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test

# A folder of its own, made anew, so that nothing cached from another build counts.
build=build/package-check
step() { echo "== package-check: $*"; }
die() { echo "package-check: $*" >&2; exit 1; }

work=$(mktemp -d)
cleanup() {
  [ -n "${vornic_pid:-}" ] && kill "$vornic_pid" 2>/dev/null
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  if [ -n "${installed:-}" ]; then
    scripts/as-root.sh env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 purge -y -qq vornic \
      >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# ---- Built as the README says, once without addresses and once with them ----
# Stand-ins that can reach no one (.invalid never resolves), for the check only.
test_maintainer="Package Check <package-check@vornic.invalid>"
test_home=https://vornic.invalid/
# Usage: build_package NAME CMAKE-ARGUMENTS...; the package goes to $work/NAME.deb.
build_package() {
  local name=$1
  shift
  step "building the package ($name)"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DVORNIC_DEBIAN_BUILD_FLAGS=ON -DVORNIC_BUILD_TESTS=OFF -DVORNIC_BUILD_BENCH=OFF "$@" >/dev/null
  cmake --build "$build" -j "$(nproc)" >/dev/null
  rm -f "$build"/vornic_*.deb
  (cd "$build" && cpack -G DEB >/dev/null)
  local debs=("$build"/vornic_*.deb)
  [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || die "expected one vornic_*.deb in $build"
  local version arch
  version=$(dpkg-deb -f "${debs[0]}" Version)
  arch=$(dpkg-deb -f "${debs[0]}" Architecture)
  [ "$(basename "${debs[0]}")" = "vornic_${version}_${arch}.deb" ] ||
    die "${debs[0]} is not named vornic_<version>_<arch>.deb"
  cp "${debs[0]}" "$work/$name.deb"
  mkdir -p "$work/$name"
  dpkg-deb -x "${debs[0]}" "$work/$name/root"
  dpkg-deb -f "${debs[0]}" >"$work/$name/control"
}
rm -rf "$build"
build_package addressed "-DVORNIC_PACKAGE_MAINTAINER=$test_maintainer" "-DVORNIC_HOME_URL=$test_home"
# Last, so that the folder is left as the README's commands leave theirs.
build_package plain -DVORNIC_PACKAGE_MAINTAINER= -DVORNIC_HOME_URL=
debs=("$build"/vornic_*.deb)
deb=${debs[0]}
cmp -s "$deb" "$work/plain.deb" || die "$deb is not the package built without addresses"
version=$(dpkg-deb -f "$deb" Version)
dpkg-deb -f "$deb" Package Version Architecture Depends

# ---- Static checks of what each contains ----
# Qt's Wayland platform: without it, Qt aborts where there is no X server.
for name in plain addressed; do
  depends=$(dpkg-deb -f "$work/$name.deb" Depends)
  [[ ", $depends," =~ ,\ qt6-wayland[\ ,] ]] || die "the package ($name) does not depend on qt6-wayland: $depends"
done

for name in plain addressed; do
  root=$work/$name/root
  step "desktop-file-validate, appstreamcli validate --no-net ($name)"
  desktop-file-validate "$root"/usr/share/applications/*.desktop
  appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
  (cd "$root" && find . -mindepth 1 | sed 's|^\.||' | sort) >"$work/$name/files"
  for needed in /usr/bin/vornic /usr/share/man/man1/vornic.1.gz /usr/share/doc/vornic/copyright \
    /usr/share/doc/vornic/README.md /usr/share/doc/vornic/docs/testing.md \
    /usr/share/doc/vornic/docs/performance.md /usr/share/doc/vornic/docs/screenshot.png \
    /usr/share/vornic/guide/index.html \
    /usr/share/icons/hicolor/scalable/apps/org.vornic.Vornic.svg \
    /usr/share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256}/apps/org.vornic.Vornic.png; do
    grep -qx "$needed" "$work/$name/files" || die "the package ($name) lacks $needed"
  done
  # Built in a folder configured for /usr/local, the page names the guide where the package puts it.
  zcat "$root/usr/share/man/man1/vornic.1.gz" | grep -qx '\.I /usr/share/vornic/guide/index\.html' ||
    die "the manual page does not name the guide at /usr/share/vornic/guide/index.html"
  # No made-up address anywhere: not in the control file, not in any file, compressed or not.
  placeholder='[A-Za-z0-9.-]*example\.(org|com|net)'
  if grep -Eo "$placeholder" "$work/$name/control"; then die "the control file ($name) holds a placeholder address"; fi
  while read -r file; do
    if case $file in *.gz) zcat "$file" ;; *) cat "$file" ;; esac | grep -aEq "$placeholder"; then
      die "${file#"$root"} ($name) holds a placeholder address"
    fi
  done < <(find "$root" -type f)
done

step "where a report goes"
plain=$work/plain
addressed=$work/addressed
guide=usr/share/vornic/guide/index.html
metainfo=usr/share/metainfo/org.vornic.Vornic.metainfo.xml
grep -q "^ This package was built without a maintainer's address and without the$" "$plain/control" ||
  die "the description of a package built without addresses does not say so"
grep -q "^Maintainer: Vornic built without a maintainer address$" "$plain/control" ||
  die "the package built without a maintainer names one: $(grep '^Maintainer' "$plain/control")"
! grep -q '^Homepage:' "$plain/control" || die "the package built without the project's address names one"
grep -q "built without a maintainer's address and without the project's address" "$plain/root/$guide" ||
  die "the guide of a package built without addresses does not say so"
! grep -q '<url' "$plain/root/$metainfo" || die "the AppStream metadata built without the project's address names one"
grep -qx "Maintainer: $test_maintainer" "$addressed/control" || die "the package does not name the maintainer given"
grep -qx "Homepage: $test_home" "$addressed/control" || die "the package does not name the project's address given"
! grep -q 'built without' "$addressed/control" || die "a package built with both addresses says it lacks one"
grep -qF '<a href="mailto:package-check@vornic.invalid">Package Check &lt;package-check@vornic.invalid&gt;</a>' \
  "$addressed/root/$guide" || die "the guide does not name the maintainer given"
grep -qF "<a href=\"$test_home\">$test_home</a>" "$addressed/root/$guide" || die "the guide does not name the project's address"
grep -qF "<url type=\"homepage\">$test_home</url>" "$addressed/root/$metainfo" ||
  die "the AppStream metadata does not name the project's address"
zcat "$addressed/root/usr/share/doc/vornic/changelog.gz" | grep -q "^ -- $test_maintainer  " ||
  die "the change log is not signed by the maintainer given"
man_page=usr/share/man/man1/vornic.1.gz
zcat "$plain/root/$man_page" | grep -q 'names no address for reports' ||
  die "the manual page of a package built without addresses does not say so"
zcat "$addressed/root/$man_page" | grep -qF 'Package Check <package\-check@vornic.invalid>' ||
  die "the manual page does not name the maintainer given"
zcat "$addressed/root/$man_page" | grep -qF 'https://vornic.invalid/' ||
  die "the manual page does not name the project's address"
for name in plain addressed; do
  for told in 'vornic --version' 'XDG_SESSION_TYPE' "controller's name" 'standard error'; do
    grep -qF "$told" "$work/$name/root/$guide" || die "the guide ($name) does not ask for $told in a report"
  done
done

step "hardening of the binaries"
# What lintian's hardening tags look for, read from the ELF files themselves:
# full RELRO (GNU_RELRO and BIND_NOW), PIE, the stack protector, fortified calls.
while read -r elf; do
  dynamic=$(readelf -dW "$elf")
  grep -q 'GNU_RELRO' <(readelf -lW "$elf") || die "${elf#"$plain/root"} has no RELRO"
  grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" || die "${elf#"$plain/root"} is not linked with BIND_NOW"
  grep -Eq '\(FLAGS_1\).*PIE' <<<"$dynamic" || die "${elf#"$plain/root"} is not a PIE"
  symbols=$(readelf --dyn-syms -W "$elf")
  grep -q '__stack_chk_fail' <<<"$symbols" || die "${elf#"$plain/root"} has no stack protector"
  grep -Eq '__[a-z_]+_chk(@|$| )' <<<"$symbols" || die "${elf#"$plain/root"} calls no fortified functions"
  echo "${elf#"$plain/root"}: full RELRO, BIND_NOW, PIE, stack protector, fortified calls"
done < <(find "$plain/root" -type f -exec sh -c 'head -c 4 "$1" | grep -q "ELF"' _ {} \; -print)

step "lintian"
# An error fails, and so does a hardening tag at any level; a warning fails
# unless the README's Install section names and justifies it. Built without a
# maintainer, the package names no address, which lintian takes for errors that
# the README names; with one, it has no error at all.
for name in plain addressed; do
  echo "-- $name"
  lintian --display-info "$work/$name.deb" 2>/dev/null | tee "$work/$name/lintian" || true
  if grep -Eq '^[A-Z]: [^ ]+ hardening-' "$work/$name/lintian"; then die "lintian reports a hardening tag ($name)"; fi
  if [ "$name" = addressed ] && grep -q '^E: ' "$work/$name/lintian"; then die "lintian reports errors ($name)"; fi
  while read -r tag; do
    grep -q "\`$tag\`" README.md || die "lintian says '$tag' ($name), which the README does not justify"
  done < <(sed -n 's/^[EW]: [^ ]* \([^ ]*\).*/\1/p' "$work/$name/lintian" | sort -u)
done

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
scripts/as-root.sh env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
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

step "installed vornic in a Wayland session without XWayland"
tests/smoke/start_on_wayland.sh /usr/bin/vornic "$version" || die "the installed vornic did not start on Wayland"

# ---- Removed, it leaves nothing behind ----
step "apt-get purge vornic"
scripts/as-root.sh env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 purge -y -qq vornic \
  >"$work/apt-purge" 2>&1 || { cat "$work/apt-purge"; die "apt-get purge failed"; }
installed=""
left=()
while read -r path; do
  [ -f "$path" ] || [ -L "$path" ] && left+=("$path")
done < <(cat "$work/plain/files")
while read -r path; do left+=("$path"); done < <(find /usr -iname '*vornic*' 2>/dev/null)
if [ ${#left[@]} -ne 0 ]; then
  printf '  left: %s\n' "${left[@]}" >&2
  die "removing the package left files in /usr"
fi
echo "package-check: vornic $version built, checked, installed, started, removed: nothing left in /usr"
