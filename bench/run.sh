#!/usr/bin/env bash
# Runs every benchmark against the build in the given folder (default build/): the scenarios of the
# fast server against the real program (BENCH_RUNS runs each, default 3); typing while flooded; then,
# when hexchat and Xvfb are installed, the flood once more for the program and for HexChat, both on one
# Xvfb, to put their private dirty memory side by side (BENCH_HEXCHAT=0 skips it); then the micro
# benchmark of the pane and the list box when it is built (BENCH_CONTROLS=0 skips it). Measurement
# only: the figures are printed, never judged by the exit code (which is non-zero only when a run
# failed its check). BENCH_PLATFORM=xcb, with DISPLAY set, runs the program on that X server instead
# of headless.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
root=$PWD
case $build in /*) ;; *) build=$root/$build ;; esac
runs=${BENCH_RUNS:-3}

targets=(kavot_bench_driver kavot_bench_client kavot_bench_typing)
controls=${BENCH_CONTROLS:-1}
if [ "$controls" != 0 ] && [ -f "$root/bench/bench_controls.cpp" ]; then targets+=(kavot_bench_controls); fi
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

logdir=$(mktemp -d "${TMPDIR:-/tmp}/kavot-bench.XXXXXX")
export QT_QPA_PLATFORM=${BENCH_PLATFORM:-offscreen}
status=0
# "typing" (typing while flooded) is a program of its own; the driver runs the other scenarios.
only=$(printf '%s' "${BENCH_ONLY:-}" | tr ',' '\n' | grep -vx typing | paste -sd, - || true)
if [ -z "${BENCH_ONLY:-}" ] || [ -n "$only" ]; then
  "$build/bench/kavot_bench_driver" --client "$build/bench/kavot_bench_client" --runs "$runs" \
    --logdir "$logdir" ${only:+--only "$only"} || status=$?
fi
if [ -z "${BENCH_ONLY:-}" ] || [[ ",$BENCH_ONLY," == *,typing,* ]]; then
  "$build/bench/kavot_bench_typing" || status=$?
fi

echo "--- private dirty memory beside HexChat's, the flood on one Xvfb"
if [ "${BENCH_HEXCHAT:-1}" = 0 ]; then
  echo "skipped (BENCH_HEXCHAT=0)"
elif ! hexchat=$(command -v hexchat) || ! command -v Xvfb >/dev/null; then
  echo "skipped: hexchat or Xvfb is not installed (apt-get install hexchat xvfb to compare)"
else
  exec 3>"$logdir/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$logdir/display" ] && break; sleep 0.1; done
  DISPLAY=:$(cat "$logdir/display") BENCH_PLATFORM=xcb "$build/bench/kavot_bench_driver" \
    --client "$build/bench/kavot_bench_client" --runs "$runs" --only flood --hexchat "$hexchat" \
    --logdir "$logdir" | tail -n +2 || status=$?
  kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true
fi

if [ "$controls" != 0 ] && [ -x "$build/bench/kavot_bench_controls" ]; then
  echo "--- pane and list box micro benchmark"
  DBUS_SESSION_BUS_ADDRESS=disabled: "$build/bench/kavot_bench_controls" || status=$?
fi

if [ "$status" = 0 ]; then rm -rf "$logdir"; else echo "client logs kept in $logdir"; fi
exit "$status"
