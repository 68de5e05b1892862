#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for the given number of seconds on its seed corpus
# (copied, so the repository is not changed) and its kept regression inputs. Exits non-zero on a find.
set -euo pipefail
seconds=${1:-60}
cd "$(dirname "$0")/.."
root=$PWD
build="$root/build-fuzz"
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKAVOT_FUZZ=ON -DKAVOT_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target fuzz_server_stream fuzz_typed_lines fuzz_settings fuzz_peer_commands
export QT_QPA_PLATFORM=offscreen DBUS_SESSION_BUS_ADDRESS=disabled:
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for target in fuzz_server_stream fuzz_typed_lines fuzz_settings fuzz_peer_commands; do
  work=$(mktemp -d)
  mkdir -p "$work/corpus" "$work/run"
  cp -r fuzz/corpus/$target/. "$work/corpus/" 2>/dev/null || true
  if [ -d "fuzz/regressions/$target" ] && [ -n "$(ls -A "fuzz/regressions/$target")" ]; then
    (cd "$work/run" && "$build/fuzz/$target" "$root"/fuzz/regressions/$target/*) >"$work/regress.log" 2>&1 \
      || { echo "$target: a kept regression input fails again:"; tail -n 30 "$work/regress.log"; status=1; }
  fi
  echo "fuzzing $target for ${seconds}s"
  if ! (cd "$work/run" && "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
        -artifact_prefix="$root/fuzz/out-$target-" -print_final_stats=1 "$work/corpus") >"$work/fuzz.log" 2>&1; then
    echo "$target: FOUND a fault; the input is kept as $root/fuzz/out-$target-*"
    tail -n 40 "$work/fuzz.log"
    status=1
  else
    grep -E 'stat::number_of_executed_units|Done [0-9]+ runs' "$work/fuzz.log" | tail -n 2 || true
  fi
  rm -rf "$work"
done
exit $status
