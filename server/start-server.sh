#!/usr/bin/env bash
# Runs KAVOT's local IRC server in the foreground: start-server.sh PORT DIR [KEY]
# Writes DIR/ngircd.conf from the template and execs ngircd on 127.0.0.1:PORT.
# KAVOT_SERVER_PASSWORD, when set, makes the server demand that password.
# KAVOT_SERVER_TLS_PORT, when set, adds a TLS listener on that port. Its certificate (for localhost and
# 127.0.0.1) is signed by a small local certificate authority made on first use in DIR/tls: trust
# DIR/tls/ca.pem to connect (for instance SSL_CERT_FILE=DIR/tls/ca.pem). Existing files there are kept;
# KAVOT_SERVER_TLS_NAMES (default DNS:localhost,IP:127.0.0.1) names what a new certificate is for.
# KAVOT_SERVER_PING_TIMEOUT and KAVOT_SERVER_PONG_TIMEOUT (default 120 and 20, a real server's) and
# KAVOT_SERVER_MAX_PENALTY_TIME (default -1: ngircd's own flood penalty) are for tests.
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
ssl_section=""
tls_port=${KAVOT_SERVER_TLS_PORT:-}
if [ -n "$tls_port" ]; then
  case $tls_port in *[!0-9]*) echo "$0: TLS port must be a number" >&2; exit 2;; esac
  tls="$dir/tls"
  mkdir -p "$tls"
  if [ ! -s "$tls/server.pem" ] || [ ! -s "$tls/server.key" ]; then
    if [ ! -s "$tls/ca.pem" ] || [ ! -s "$tls/ca.key" ]; then
      openssl req -x509 -newkey rsa:2048 -nodes -keyout "$tls/ca.key" -out "$tls/ca.pem" -days 3650 \
        -subj "/CN=KAVOT local certificate authority" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
      chmod 600 "$tls/ca.key"
    fi
    openssl req -newkey rsa:2048 -nodes -keyout "$tls/server.key" -out "$tls/server.csr" \
      -subj "/CN=localhost" 2>/dev/null
    printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n' \
      "${KAVOT_SERVER_TLS_NAMES:-DNS:localhost,IP:127.0.0.1}" >"$tls/server.ext"
    openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -CAcreateserial \
      -out "$tls/server.pem" -days 825 -extfile "$tls/server.ext" 2>/dev/null
    rm -f "$tls/server.csr" "$tls/server.ext"
  fi
  # ngircd reads its key after dropping to nobody; the kit's key guards only loopback test chats.
  chmod a+rx "$tls"
  chmod a+r "$tls/server.pem" "$tls/server.key"
  [ ! -e "$tls/ca.pem" ] || chmod a+r "$tls/ca.pem"
  ssl_section="[SSL]
	CertFile = $tls/server.pem
	KeyFile = $tls/server.key
	Ports = $tls_port
"
fi
ping_timeout=${KAVOT_SERVER_PING_TIMEOUT:-120}
pong_timeout=${KAVOT_SERVER_PONG_TIMEOUT:-20}
max_penalty=${KAVOT_SERVER_MAX_PENALTY_TIME:--1}
cp "$here/motd.txt" "$dir/motd.txt"
# sed with | as delimiter: the directory may hold slashes; escape & and | in the substitutes.
esc() { printf '%s' "$1" | sed -e 's/[&|\\]/\\&/g'; }
sed -e "s|@PORT@|$port|g" -e "s|@DIR@|$(esc "$dir")|g" -e "s|@KEY@|$key|g" \
    -e "s|@PASSWORD_LINE@|$(esc "$password_line")|g" \
    -e "s|@PING_TIMEOUT@|$ping_timeout|g" -e "s|@PONG_TIMEOUT@|$pong_timeout|g" \
    -e "s|@MAX_PENALTY_TIME@|$max_penalty|g" \
    "$here/ngircd.conf.in" >"$dir/ngircd.conf.tmp"
# The SSL section spans lines: put it in with awk rather than sed.
awk -v section="$ssl_section" '{ if ($0 == "@SSL_SECTION@") printf "%s", section; else print }' \
    "$dir/ngircd.conf.tmp" >"$dir/ngircd.conf"
rm -f "$dir/ngircd.conf.tmp"
# ngircd drops to an unprivileged user: let it reach and read its files.
chmod a+rx "$dir"
chmod a+r "$dir/ngircd.conf" "$dir/motd.txt"
exec ngircd --nodaemon --config "$dir/ngircd.conf"
