#!/usr/bin/env bash
# Runs a command as root: as it is when already root, with sudo where it is
# installed, and otherwise (a Debian installed with a root password has no sudo)
# with su, which asks for root's password. Usage: scripts/as-root.sh COMMAND [ARGUMENT...]
set -euo pipefail
if [ "$(id -u)" -eq 0 ]; then exec "$@"; fi
if command -v sudo >/dev/null; then exec sudo "$@"; fi
# su runs one line in root's shell: the words quoted so that it reads them as given.
exec su root -c "$(printf '%q ' "$@")"
