#!/usr/bin/env bash
# A private MariaDB server for the tests and benchmarks: its own data folder, bound to
# 127.0.0.1 on a port of its own, with the user's password set to the program's default.
#
#   bash scripts/db-server.sh start    # prints ZORQ_DB_PORT=NNNNN on its last line
#   bash scripts/db-server.sh stop
#   bash scripts/db-server.sh restart  # same folder and port, data kept
#   bash scripts/db-server.sh status
#
# Settings (environment):
#   ZORQ_DB_DIR       the server's folder (default /tmp/zorq-db-$UID); data, socket, log, pid
#   ZORQ_DB_PORT      port to listen on (default: a free port of 33306 to 33406, tried in a
#                     random order, so that a port a stopped server frees is rarely the one
#                     another server starting meanwhile takes)
#   ZORQ_DB_PASSWORD  password given to root (default: the program's built-in default)
set -uo pipefail

dir="${ZORQ_DB_DIR:-/tmp/zorq-db-$(id -u)}"
password="${ZORQ_DB_PASSWORD:-plork}"
data="$dir/data"
# a server starting removes every "#sql" file in its temporary folder: in one shared with
# other servers (/tmp), the internal temporary tables of their running queries would go
tmp="$dir/tmp"
sock="$dir/mysqld.sock"
pidfile="$dir/mysqld.pid"
log="$dir/mysqld.log"
portfile="$dir/port"

say() { echo "db-server: $*" >&2; }

port_in_use() {
  # a listening socket on 127.0.0.1:PORT, read from the kernel's table (no tools needed)
  local hex
  hex=$(printf '%04X' "$1")
  grep -q ":$hex 00000000:0000 0A" /proc/net/tcp 2>/dev/null
}

pick_port() {
  if [ -n "${ZORQ_DB_PORT:-}" ]; then echo "$ZORQ_DB_PORT"; return; fi
  local p
  for p in $(shuf -i 33306-33406); do
    if ! port_in_use "$p"; then echo "$p"; return; fi
  done
  echo ""
}

running() {
  [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null
}

user_args() {
  # mariadbd refuses to run as root unless told to
  if [ "$(id -u)" -eq 0 ]; then echo "--user=root"; fi
}

client() {
  mariadb --no-defaults --protocol=socket -S "$sock" -u root "$@"
}

launch() {
  local port="$1"
  mariadbd --no-defaults $(user_args) --datadir="$data" --socket="$sock" --port="$port" \
    --tmpdir="$tmp" --bind-address=127.0.0.1 --pid-file="$pidfile" --log-error="$log" \
    --skip-name-resolve --innodb-buffer-pool-size=256M --innodb-log-file-size=256M \
    --innodb-flush-log-at-trx-commit=2 --max-allowed-packet=64M --local-infile=1 \
    --skip-log-bin >/dev/null 2>&1 &
  local server=$! i
  # a loaded two-processor machine may take long to create the InnoDB files
  for i in $(seq 1 1200); do
    if [ -S "$sock" ] && client --password="$password" -e 'SELECT 1' >/dev/null 2>&1; then return 0; fi
    if [ -S "$sock" ] && client -e 'SELECT 1' >/dev/null 2>&1; then return 0; fi
    # a server that ended (another one took the port meanwhile) will not come up
    if ! kill -0 "$server" 2>/dev/null; then
      if grep -q 'Address already in use' "$log" 2>/dev/null; then return 2; fi
      break
    fi
    sleep 0.1
  done
  say "server did not come up; last lines of $log:"
  tail -20 "$log" >&2 2>/dev/null
  return 1
}

start() {
  if running; then
    say "already running on port $(cat "$portfile")"
    echo "ZORQ_DB_PORT=$(cat "$portfile")"
    return 0
  fi
  command -v mariadbd >/dev/null || PATH="$PATH:/usr/sbin"
  if ! command -v mariadbd >/dev/null || ! command -v mariadb-install-db >/dev/null; then
    say "mariadbd or mariadb-install-db not found (Debian package mariadb-server)"
    return 1
  fi
  local port
  port=$(pick_port)
  if [ -z "$port" ]; then say "no free port"; return 1; fi
  mkdir -p "$dir" "$tmp" && chmod 700 "$dir"
  local fresh=0
  if [ ! -d "$data/mysql" ]; then
    rm -rf "$data"
    if ! mariadb-install-db --no-defaults $(user_args) --datadir="$data" --tmpdir="$tmp" \
        --auth-root-authentication-method=normal --skip-test-db >"$dir/install.log" 2>&1; then
      say "mariadb-install-db failed:"; tail -20 "$dir/install.log" >&2
      return 1
    fi
    fresh=1
  fi
  # the port was free when picked; another server starting at the same moment may bind it
  # first: then the next free one is tried (unless the port was asked for)
  local tries=0 rc
  while :; do
    launch "$port"
    rc=$?
    [ "$rc" -eq 0 ] && break
    [ "$rc" -ne 2 ] && return 1	# launch said why
    tries=$((tries + 1))
    if [ -n "${ZORQ_DB_PORT:-}" ] || [ "$tries" -ge 5 ]; then
      say "port $port is taken; last lines of $log:"
      tail -20 "$log" >&2 2>/dev/null
      return 1
    fi
    : >"$log"
    port=$(pick_port)
    say "port taken meanwhile, trying $port"
  done
  echo "$port" >"$portfile"
  if [ "$fresh" -eq 1 ]; then
    # every root account gets the password: TCP connections from 127.0.0.1 match
    # root@127.0.0.1 (names are not resolved), socket ones root@localhost
    local accounts sql="" host
    accounts=$(client -N -e "SELECT Host FROM mysql.user WHERE User='root'")
    for host in $accounts; do
      case "$host" in
        localhost|127.0.0.1|::1) sql="$sql ALTER USER 'root'@'$host' IDENTIFIED BY '$password';" ;;
        *) sql="$sql DROP USER 'root'@'$host';" ;;	# a host name, never matched here
      esac
    done
    if ! echo "$accounts" | grep -qx '127.0.0.1'; then
      sql="$sql CREATE USER 'root'@'127.0.0.1' IDENTIFIED BY '$password';
        GRANT ALL PRIVILEGES ON *.* TO 'root'@'127.0.0.1' WITH GRANT OPTION;"
    fi
    if ! client -e "$sql FLUSH PRIVILEGES;"; then say "setting the password failed"; return 1; fi
  fi
  say "running on 127.0.0.1:$port (folder $dir)"
  echo "ZORQ_DB_PORT=$port"
}

stop() {
  if ! running; then
    say "not running"
    return 0
  fi
  local pid i
  pid=$(cat "$pidfile")
  kill "$pid" 2>/dev/null
  for i in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || { say "stopped"; return 0; }
    sleep 0.1
  done
  say "server $pid did not stop in 30 s; killing it"
  kill -9 "$pid" 2>/dev/null
  return 0
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  restart)
    if [ -f "$portfile" ] && [ -z "${ZORQ_DB_PORT:-}" ]; then export ZORQ_DB_PORT="$(cat "$portfile")"; fi
    stop && start ;;
  status)
    if running; then echo "ZORQ_DB_PORT=$(cat "$portfile")"; else say "not running"; exit 1; fi ;;
  *) echo "usage: $0 start|stop|restart|status" >&2; exit 2 ;;
esac
