#!/usr/bin/env bash
# Builds Vornic and starts it on the current display.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Vornic needs a desktop session: neither DISPLAY nor WAYLAND_DISPLAY is set." >&2
  echo "Start it from a terminal inside your desktop (X11 for pointer and keys)." >&2
  exit 1
fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORNIC_BUILD_TESTS=OFF \
  -DVORNIC_BUILD_BENCH=OFF >/dev/null
cmake --build build/release --target vornic
exec build/release/src/app/vornic "$@"
