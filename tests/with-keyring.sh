#!/usr/bin/env bash
# Inside a D-Bus session: starts gnome-keyring-daemon with a fresh keyring, unlocked with a throwaway
# password, runs the command, and stops the daemon again.
set -euo pipefail
keyhome=$(mktemp -d)
export XDG_DATA_HOME="$keyhome/data" XDG_RUNTIME_DIR="$keyhome/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
eval "$(printf 'test-keyring-password' | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
cleanup() {
  pkill -u "$(id -u)" -f "gnome-keyring-daemon.*--components=secrets" -P $$ 2>/dev/null || true
  [ -n "${GNOME_KEYRING_PID:-}" ] && kill "$GNOME_KEYRING_PID" 2>/dev/null || true
  rm -rf "$keyhome"
}
trap cleanup EXIT
"$@"
