#!/usr/bin/env bash
# Runs every test: the suites under CTest inside a private D-Bus session with a fresh, unlocked
# keyring (so the secret store is real), headless.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
root=$PWD
export QT_QPA_PLATFORM=offscreen
exec dbus-run-session -- bash "$root/tests/with-keyring.sh" \
  ctest --test-dir "$root/$build" --output-on-failure -j "$(nproc)"
