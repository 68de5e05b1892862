#!/usr/bin/env bash
# `make run`: the local IRC server kit and two players. Starts ngircd on 127.0.0.1 (6667, or another
# free port when that one is taken), prepares a working folder with a KAVOT.ini for each of two players,
# opens two kavot32 windows, Alba's on the left half of the screen and Bruno's on the right, and stops
# the server when both windows have been closed.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
root=$PWD

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat >&2 <<'TXT'
make run: there is no display to open the KAVOT windows on (neither DISPLAY nor WAYLAND_DISPLAY is set).
Run it from a desktop session, or under a virtual display, for example:
    xvfb-run -a -s '-screen 0 1400x800x24' make run
(xvfb-run is in the Debian package xvfb; look at the windows with a VNC viewer through x11vnc, or take
screenshots with `import -window root`).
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

rundir="$root/$build/run"
mkdir -p "$rundir/server"
key=$(sed -n 's/^KAVOT_GAME_CHANNEL_KEY:STRING=//p' "$build/CMakeCache.txt")
server=$(sed -n 's/^KAVOT_DEFAULT_SERVER:STRING=//p' "$build/CMakeCache.txt")
bash server/start-server.sh "$port" "$rundir/server" "${key:-GOMOK}" >"$rundir/server/ngircd.log" 2>&1 &
serverpid=$!
trap 'kill $serverpid 2>/dev/null || true; wait $serverpid 2>/dev/null || true' EXIT

for _ in $(seq 1 100); do
  port_free "$port" || break
  kill -0 "$serverpid" 2>/dev/null || { echo "make run: the IRC server did not start:" >&2; cat "$rundir/server/ngircd.log" >&2; exit 1; }
  sleep 0.1
done
echo "IRC server: 127.0.0.1 port $port (log: $rundir/server/ngircd.log)"

# The windows are placed through X (xdotool); on a Wayland desktop Qt is asked to use XWayland for that.
if [ -n "${DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then export QT_QPA_PLATFORM=xcb; fi
# The kit's TLS port is signed by its own certificate authority: the two players trust it.
[ -f "$rundir/server/tls/ca.pem" ] && export SSL_CERT_FILE="$rundir/server/tls/ca.pem"

# One working folder per player; KAVOT.ini is written anew each time so it points at this server.
player() {
  local nick=$1 dir="$rundir/$1"
  mkdir -p "$dir"
  printf '[KAVOT]\r\nNickname=%s\r\nRealname=%s at the local server\r\nPassword=\r\nIRCServer=%s\r\nIRCPort=%s\r\nShowList=FALSE\r\n' \
    "$nick" "$nick" "${server:-localhost}" "$port" >"$dir/KAVOT.ini"
  (cd "$dir" && exec "$root/$build/kavot32") &
  lastpid=$!
}

# Puts a player's window in the middle of its half of the screen (0 left, 1 right; a window wider
# than the half keeps to its own edge) and its Welcome box, which opens before the window can be
# moved, over it. Does nothing where xdotool cannot see the windows.
place() {  # pid half
  local pid=$1 half=$2 wid box screen_w screen_h x X Y WIDTH HEIGHT SCREEN WINDOW
  command -v xdotool >/dev/null 2>&1 && [ -n "${DISPLAY:-}" ] || return 0
  wid=$(timeout 15 xdotool search --all --sync --onlyvisible --pid "$pid" --name '^KAVOT' 2>/dev/null | head -n 1)
  [ -n "$wid" ] || return 0
  read -r screen_w screen_h < <(xdotool getdisplaygeometry) || return 0
  eval "$(xdotool getwindowgeometry --shell "$wid")" || return 0
  x=$(( (screen_w / 2 - WIDTH) / 2 ))
  [ "$x" -lt 0 ] && x=0
  if [ "$half" = 1 ]; then
    x=$(( screen_w / 2 + x ))
    [ $(( x + WIDTH )) -gt "$screen_w" ] && x=$(( screen_w - WIDTH ))
    [ "$x" -lt 0 ] && x=0
  fi
  xdotool windowmove --sync "$wid" "$x" y 2>/dev/null || true
  box=$(timeout 5 xdotool search --all --sync --onlyvisible --pid "$pid" --name '^Welcome$' 2>/dev/null | head -n 1)
  [ -n "$box" ] || return 0
  eval "$(xdotool getwindowgeometry --shell "$wid")" || return 0
  local main_x=$X main_y=$Y main_w=$WIDTH main_h=$HEIGHT
  eval "$(xdotool getwindowgeometry --shell "$box")" || return 0
  xdotool windowmove "$box" $(( main_x + (main_w - WIDTH) / 2 )) $(( main_y + (main_h - HEIGHT) / 2 )) \
    2>/dev/null || true
}

player Alba; pid1=$lastpid
player Bruno; pid2=$lastpid
place "$pid1" 0
place "$pid2" 1

echo "Two players: Alba (the window on the left) and Bruno (on the right). Press Connect in both"
echo "windows, type /join #go in both, then click the other player's name. Close both windows to stop"
echo "the server."
# Both windows closed (or the programs ended otherwise): the trap stops the server.
wait "$pid1" || true
wait "$pid2" || true
