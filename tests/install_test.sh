#!/usr/bin/env bash
# `cmake --install` puts the two programs, the help document, the desktop entry and the icon in their
# usual places, and the help document where the programs look for it (beside bin/, in share/kavot); the
# programs hold no test code.
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd)
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
failures=0
for f in bin/kavot32 bin/kavot16 share/kavot/kavot.html share/applications/kavot.desktop \
         share/icons/hicolor/scalable/apps/kavot.svg; do
  if [ -e "$prefix/$f" ]; then echo "ok: $f"; else echo "FAIL: $f missing"; failures=$((failures + 1)); fi
done
[ -x "$prefix/bin/kavot32" ] || { echo "FAIL: kavot32 not executable"; failures=$((failures + 1)); }
grep -q '^Exec=kavot32' "$prefix/share/applications/kavot.desktop" || { echo "FAIL: desktop entry Exec"; failures=$((failures + 1)); }
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$prefix/share/applications/kavot.desktop" || failures=$((failures + 1))
fi
# The programs carry no test code: no symbol of the testing library or of a test hook (a word "test" or
# "Test" in a name; "BytesToQString" and the like are not words).
if command -v nm >/dev/null 2>&1; then
  for p in kavot32 kavot16; do
    found=$(nm -C --defined-only "$build/$p" | grep -E '(^|[^A-Za-z])[Tt]est|[a-z]Test')
    if [ -n "$found" ]; then echo "FAIL: test symbols in $p:"; echo "$found" | head; failures=$((failures + 1));
    else echo "ok: no test symbol in $p"; fi
  done
fi
echo "$failures failed"
[ $failures = 0 ]
