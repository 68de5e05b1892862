#!/usr/bin/env bash
# `cmake --install` puts the two programs, the help document, the desktop entry and the icon in their
# usual places, and the help document where the programs look for it (beside bin/, in share/kavot); the
# programs hold no test code. The desktop entry passes desktop-file-validate with nothing to say. Then
# the installed kavot32 on an X display (Xvfb), driven with xdotool:
#   1. started as the desktop entry starts it, it works in $XDG_CONFIG_HOME/kavot (~/.config/kavot by
#      default), made on first use, and Setup's OK writes KAVOT.ini there; F1 opens the help window
#      beside the main window and Escape closes it;
#   2. started from a folder it may not write to, it reads the KAVOT.ini there and works, and Setup's
#      OK shows "Error writing KAVOT.INI" in the pane and leaves the file as it was. Under root (CI),
#      which may write anywhere, the program runs as the user nobody (setpriv); otherwise the folder is
#      made read-only.
# Usage: install_test.sh BUILD_DIR
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd)
source "$(dirname "$0")/x_helpers.sh"
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
for f in bin/kavot32 bin/kavot16 share/kavot/kavot.html share/applications/kavot.desktop \
         share/icons/hicolor/scalable/apps/kavot.svg; do
  check "$f installed" test -e "$prefix/$f"
done
check "kavot32 executable" test -x "$prefix/bin/kavot32"

entry=$prefix/share/applications/kavot.desktop
if command -v desktop-file-validate >/dev/null 2>&1; then
  said=$(desktop-file-validate "$entry" 2>&1); rc=$?
  check "desktop-file-validate: no errors, warnings or hints" test "$rc" = 0 -a -z "$said"
  [ -z "$said" ] || echo "$said"
else
  fail "desktop-file-validate is not installed (Debian package desktop-file-utils)"
fi
check "one main category: Network;Chat;IRCClient;" grep -qx 'Categories=Network;Chat;IRCClient;' "$entry"
check "the game is in the comment and the keywords" \
  bash -c "grep -q '^Comment=.*Go-Moku' '$entry' && grep -q '^Keywords=.*Go-Moku' '$entry'"
# The command line the menu runs: the Exec line, its program taken from the installed bin/.
read -r exec_program exec_args < <(sed -n 's/^Exec=//p' "$entry")
check "the desktop entry starts kavot32" test "$exec_program" = kavot32

for tool in Xvfb xdotool xclip setpriv; do
  command -v "$tool" >/dev/null 2>&1 || { fail "$tool is not installed"; finish; exit 1; }
done
start_xvfb 1920x1080
unset XDG_CONFIG_HOME
MENU=19  # with no window manager the X window is the menu bar and the client area

# Closes the Welcome dialog; prints the main window.
past_welcome() {  # pid
  local main welcome
  main=$(window_of "$1" '^KAVOT$')
  welcome=$(window_of "$1" '^Welcome$')
  [ -n "$welcome" ] && key_to "$welcome" Return && gone "$1" '^Welcome$'
  echo "$main"
}
# Setup, then OK with Enter.
setup_ok() {  # pid main
  xdotool mousemove --window "$2" 47 $((MENU + 15)) click 1
  local dlg
  dlg=$(window_of "$1" '^Setup$')
  [ -n "$dlg" ] && key_to "$dlg" Return && gone "$1" '^Setup$'
}
stop() { kill "$1" 2>/dev/null; wait "$1" 2>/dev/null; }

# ---- 1. As the menu starts it: its own settings folder ----
# Cases: the configuration folder named by XDG_CONFIG_HOME; unset or not absolute: ~/.config.
home=$work/home
mkdir -p "$home" "$work/start"
for xdg in "" "$work/xdg" "relative"; do
  want=${xdg:-$home/.config}
  [ "$xdg" = relative ] && want=$home/.config
  want=$want/kavot
  rm -rf "$home/.config" "$work/xdg"
  (cd "$work/start" && HOME=$home XDG_CONFIG_HOME=$xdg exec "$prefix/bin/$exec_program" $exec_args) \
    >"$work/menu.log" 2>&1 &
  pid=$!
  pids+=($pid)
  main=$(past_welcome "$pid")
  if [ -z "$main" ]; then fail "started from the menu (XDG_CONFIG_HOME='$xdg'): window"; cat "$work/menu.log"; continue; fi
  check "XDG_CONFIG_HOME='$xdg': the working folder is $want" test "$(readlink "/proc/$pid/cwd")" = "$want"
  check "XDG_CONFIG_HOME='$xdg': the folder is made private (0700)" test "$(stat -c %a "$want")" = 700
  setup_ok "$pid" "$main"
  check "XDG_CONFIG_HOME='$xdg': Setup OK writes KAVOT.ini there" wait_until 5 grep -qs '^Nickname=' "$want/KAVOT.ini"
  check "XDG_CONFIG_HOME='$xdg': nothing in the folder it was started from" test -z "$(ls -A "$work/start")"
  if [ -z "$xdg" ]; then
    key_to "$main" F1
    help=$(window_of "$pid" '^KAVOT Help$')
    if [ -n "$help" ]; then
      pass "F1 opens the help window"
      beside() {  # main help: sets M_* and H_* to their geometries
        eval "$(xdotool getwindowgeometry --shell "$1" | sed 's/^/M_/')"
        eval "$(xdotool getwindowgeometry --shell "$2" | sed 's/^/H_/')"
        [ $((H_X >= M_X + M_WIDTH || H_X + H_WIDTH <= M_X)) = 1 ] && [ "$H_WIDTH" -ge 400 ] && [ "$H_HEIGHT" -ge 300 ]
      }
      wait_until 5 beside "$main" "$help"
      check "the help window is beside the main window, at a readable size (${H_WIDTH}x${H_HEIGHT})" \
        beside "$main" "$help"
      key_to "$help" Escape
      check "Escape closes the help window" gone "$pid" '^KAVOT Help$'
    else
      fail "F1 opens the help window"
    fi
  fi
  stop "$pid"
done

# ---- 2. From a folder it may not write to ----
ro=$work/readonly
mkdir -p "$ro"
printf '[KAVOT]\r\nNickname=Reader\r\nRealname=R\r\nPassword=\r\nIRCServer=localhost\r\nIRCPort=6667\r\nShowList=FALSE\r\n' \
  >"$ro/KAVOT.ini"
cp "$ro/KAVOT.ini" "$work/KAVOT.ini.before"
if [ "$(id -u)" = 0 ]; then
  chmod 0755 "$work" "$ro"
  chmod 0644 "$ro/KAVOT.ini"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME=/nonexistent)
  # A sanitized build reads its leak suppressions at start: give nobody a copy it may read.
  supp=
  IFS=: read -ra lsan <<<"${LSAN_OPTIONS:-}"
  for o in "${lsan[@]}"; do [ "${o%%=*}" = suppressions ] && supp=${o#suppressions=}; done
  if [ -n "$supp" ] && [ -f "$supp" ]; then
    cp "$supp" "$work/lsan.supp" && chmod 0644 "$work/lsan.supp"
    as_user+=("LSAN_OPTIONS=${LSAN_OPTIONS//"$supp"/$work/lsan.supp}")
  fi
  how="as the user nobody"
  setpriv --reuid=nobody --regid=nogroup --clear-groups touch "$ro/probe" 2>/dev/null && fail "nobody may write to $ro"
else
  chmod 0555 "$ro"
  as_user=(env)
  how="read-only"
  touch "$ro/probe" 2>/dev/null && fail "the read-only folder $ro may be written to"
fi
(cd "$ro" && exec "${as_user[@]}" "$prefix/bin/kavot32") >"$work/ro.log" 2>&1 &
pid=$!
pids+=($pid)
main=$(past_welcome "$pid")
if [ -z "$main" ]; then
  fail "started from a folder it may not write to ($how): window"
  cat "$work/ro.log"
else
  pass "started from a folder it may not write to ($how): window"
  setup_ok "$pid" "$main"
  check "Setup OK there: the program still runs" kill -0 "$pid"
  wait_until 10 pane_has "$main" 200 $((MENU + 200)) '^Error writing KAVOT.INI'
  text=$(pane_text "$main" 200 $((MENU + 200)))
  check "Setup OK there: the pane says \"Error writing KAVOT.INI\"" grep -q '^Error writing KAVOT.INI' <<<"$text"
  [ "$failures" = 0 ] || echo "pane: $text"
  check "Setup OK there: KAVOT.ini is as it was, nothing beside it" \
    bash -c "cmp -s '$ro/KAVOT.ini' '$work/KAVOT.ini.before' && test \"\$(ls -A '$ro')\" = KAVOT.ini"
  stop "$pid"
fi

# The programs carry no test code: no symbol of the testing library or of a test hook (a word "test" or
# "Test" in a name; "BytesToQString" and the like are not words). Qt's and the C++ library's inline
# functions that a debug build emits (QWidget::testAttribute) are theirs, not ours.
for p in kavot32 kavot16; do
  found=$(nm -C --defined-only "$build/$p" | grep -E '(^|[^A-Za-z])[Tt]est|[a-z]Test' |
          grep -vE '^[0-9a-f]+ [A-Za-z] (Q[A-Za-z0-9_]*::|std::)')
  check "no test symbol in $p" test -z "$found"
  [ -z "$found" ] || echo "$found" | head
done

finish
