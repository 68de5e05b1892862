#!/usr/bin/env bash
# Runs every test: the suites under CTest inside a private D-Bus session with a fresh, unlocked
# keyring (so the secret store is real), headless.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
root=$PWD
export QT_QPA_PLATFORM=offscreen
if [ -n "${KAVOT_SANITIZED:-}" ]; then
  # Leaks and errors fail the run; what the system libraries keep until exit is listed in lsan.supp.
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1
  export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
fi
exec dbus-run-session -- bash "$root/tests/with-keyring.sh" \
  ctest --test-dir "$root/$build" --output-on-failure -j "$(nproc)"
