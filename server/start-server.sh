#!/usr/bin/env bash
# Runs KAVOT's local IRC server in the foreground: start-server.sh PORT DIR [KEY]
# Writes DIR/ngircd.conf from the template and execs ngircd on 127.0.0.1:PORT.
# KAVOT_SERVER_PASSWORD, when set, makes the server demand that password.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: $0 PORT DIR [KEY]" >&2
  exit 2
fi
port=$1
dir=$2
key=${3:-GOMOK}
here=$(cd "$(dirname "$0")" && pwd)
case $port in ''|*[!0-9]*) echo "$0: port must be a number" >&2; exit 2;; esac
case $key in *[!A-Za-z0-9]*|'') echo "$0: key must be letters or digits" >&2; exit 2;; esac

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
password_line=""
if [ -n "${KAVOT_SERVER_PASSWORD:-}" ]; then
  password_line="	Password = ${KAVOT_SERVER_PASSWORD}"
fi
cp "$here/motd.txt" "$dir/motd.txt"
# sed with | as delimiter: the directory may hold slashes; escape & and | in the substitutes.
esc() { printf '%s' "$1" | sed -e 's/[&|\\]/\\&/g'; }
sed -e "s|@PORT@|$port|g" -e "s|@DIR@|$(esc "$dir")|g" -e "s|@KEY@|$key|g" \
    -e "s|@PASSWORD_LINE@|$(esc "$password_line")|g" \
    "$here/ngircd.conf.in" >"$dir/ngircd.conf"
# ngircd drops to an unprivileged user: let it reach and read its files.
chmod a+rx "$dir"
chmod a+r "$dir/ngircd.conf" "$dir/motd.txt"
exec ngircd --nodaemon --config "$dir/ngircd.conf"
