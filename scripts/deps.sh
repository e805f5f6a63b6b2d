#!/usr/bin/env bash
# Installs the Debian packages Vornic needs that are missing. Usage:
#   scripts/deps.sh build   # to build and run Vornic
#   scripts/deps.sh test    # also what the tests need (Xvfb, GoogleTest, ...)
set -euo pipefail

# help2man and rsvg-convert make the manual page and the icon's PNGs at build time.
# qt6-wayland is Qt's Wayland platform, without which Qt aborts in a Wayland
# session that has no XWayland.
build_packages=(build-essential cmake ninja-build pkg-config qt6-base-dev libgl-dev
                libx11-dev libxtst-dev libxi-dev libevdev-dev libxkbcommon-dev
                libxkbcommon-x11-dev libxcb-xkb-dev xkb-data fonts-dejavu-core fonts-liberation
                help2man librsvg2-bin qt6-wayland)
# dpkg-dev to lintian are for scripts/package-check.sh: building the Debian package and
# checking it. clang-14 and its runtime (libFuzzer, sanitizers) build the fuzz targets;
# llvm-14 brings llvm-symbolizer for readable stacks when one fails. xterm is the real
# terminal the typing tests type into; weston and xwayland are the Wayland session the
# XWayland notice is tested in; zenity is a GTK entry that prints what it was typed.
# at-spi2-core, python3-pyatspi and dbus-bin (dbus-run-session) let a test read the
# window as a screen reader does; orca speaks it, as a blind user hears it. x11-xserver-utils brings xmodmap, another client
# that remaps keys beside Vornic. dbus-daemon runs the private buses that a tray host
# and a notification service of the tests' own answer on. libsdl2-dev is the expected
# column of the test that holds the controller numbering against SDL's, and the
# benchmarks' SDL floor; the program itself does not use it.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev libsdl2-dev xvfb xauth x11-utils x11-xkb-utils openbox xdotool
               dpkg-dev file lintian desktop-file-utils appstream
               clang-14 libclang-rt-14-dev llvm-14 xterm weston xwayland zenity
               at-spi2-core python3-pyatspi dbus-bin x11-xserver-utils orca dbus-daemon)
# A second window manager beside openbox, for chords such as Alt+Tab.
test_packages+=(jwm)

wanted=("${build_packages[@]}")
if [ "${1:-build}" = test ]; then wanted+=("${test_packages[@]}"); fi

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
"$(dirname "$0")/as-root.sh" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"$(dirname "$0")/as-root.sh" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
