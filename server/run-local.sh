#!/usr/bin/env bash
# `make run`: the local IRC server kit and two players. Starts ngircd on 127.0.0.1 (6667, or another
# free port when that one is taken; TLS on 6697 or the next free one), prepares a working folder with a KAVOT.ini for each of two players,
# opens two kavot32 windows side by side, and stops the server when both windows have been closed.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
root=$PWD

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'TXT'
make run: there is no display to open the KAVOT windows on (neither DISPLAY nor WAYLAND_DISPLAY is set).
Run it from a desktop session, or under a virtual display, for example:
    xvfb-run -a -s '-screen 0 1400x800x24' make run
(and look at it with a VNC viewer through x11vnc, or take screenshots with `import -window root`).
TXT
  exit 2
fi

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
port=6667
for _ in $(seq 1 200); do
  port_free "$port" && break
  port=$((port + 1))
done
port_free "$port" || { echo "make run: no free port found from 6667 on" >&2; exit 1; }
tlsport=6697
for _ in $(seq 1 200); do
  [ "$tlsport" != "$port" ] && port_free "$tlsport" && break
  tlsport=$((tlsport + 1))
done

rundir="$root/$build/run"
mkdir -p "$rundir/server"
key=$(sed -n 's/^KAVOT_GAME_CHANNEL_KEY:STRING=//p' "$build/CMakeCache.txt")
server=$(sed -n 's/^KAVOT_DEFAULT_SERVER:STRING=//p' "$build/CMakeCache.txt")
KAVOT_SERVER_TLS_PORT=$tlsport bash server/start-server.sh "$port" "$rundir/server" "${key:-GOMOK}" >"$rundir/server/ngircd.log" 2>&1 &
serverpid=$!
trap 'kill $serverpid 2>/dev/null || true; wait $serverpid 2>/dev/null || true' EXIT

for _ in $(seq 1 100); do
  port_free "$port" || break
  kill -0 "$serverpid" 2>/dev/null || { echo "make run: the IRC server did not start:" >&2; cat "$rundir/server/ngircd.log" >&2; exit 1; }
  sleep 0.1
done
echo "IRC server: 127.0.0.1 port $port, TLS port $tlsport (IRCPort=+$tlsport; trust $rundir/server/tls/ca.pem)"
echo "            log: $rundir/server/ngircd.log"

# One working folder per player; KAVOT.ini is written anew each time so it points at this server.
player() {
  local nick=$1 dir="$rundir/$1"
  mkdir -p "$dir"
  printf '[KAVOT]\r\nNickname=%s\r\nRealname=%s at the local server\r\nPassword=\r\nIRCServer=%s\r\nIRCPort=%s\r\nShowList=FALSE\r\n' \
    "$nick" "$nick" "${server:-localhost}" "$port" >"$dir/KAVOT.ini"
  (cd "$dir" && exec "$root/$build/kavot32") &
  lastpid=$!
}
player Alba; pid1=$lastpid
player Bruno; pid2=$lastpid

# Side by side, where the desktop lets us move windows.
if command -v xdotool >/dev/null 2>&1 && [ -n "${DISPLAY:-}" ]; then
  for i in 1 2; do
    pid=$([ $i = 1 ] && echo "$pid1" || echo "$pid2")
    x=$([ $i = 1 ] && echo 0 || echo 660)
    wid=$(timeout 10 xdotool search --all --sync --onlyvisible --pid "$pid" --name '^KAVOT' 2>/dev/null | head -n 1 || true)
    [ -n "$wid" ] && xdotool windowmove "$wid" "$x" 40 2>/dev/null || true
  done
fi

echo "Two players, Alba and Bruno: press Connect in both windows, type /join #go in both,"
echo "then click the other player's name. Close both windows to stop the server."
# Both windows closed (or the programs ended otherwise): the trap stops the server.
wait "$pid1" || true
wait "$pid2" || true
