#!/usr/bin/env bash
# A private two-node MariaDB Galera cluster for the tests of shared live scenes: each node
# has its own folder and its own ports on 127.0.0.1, and the root password of the
# program's default.
#
#   bash scripts/galera.sh start   # prints ZORQ_GALERA_PORTS=FIRST,SECOND on its last line
#   bash scripts/galera.sh stop
#
# Settings (environment):
#   ZORQ_GALERA_DIR    the cluster's folder (default /tmp/zorq-galera-$UID)
#   ZORQ_DB_PASSWORD   password given to root (default: the program's built-in default)
#
# The second node starts from a copy of the first one's stopped data, so it joins without a
# state transfer.
set -uo pipefail

dir="${ZORQ_GALERA_DIR:-/tmp/zorq-galera-$(id -u)}"
password="${ZORQ_DB_PASSWORD:-plork}"
provider=/usr/lib/galera/libgalera_smm.so

say() { echo "galera: $*" >&2; }

port_in_use() {
  local hex
  hex=$(printf '%04X' "$1")
  grep -q ":$hex 00000000:0000 0A" /proc/net/tcp 2>/dev/null
}

# Ports that are free now, avoiding one another: six for the two nodes.
pick_ports() {
  local p got=()
  for p in $(shuf -i 34000-34999); do
    port_in_use "$p" && continue
    got+=("$p")
    [ ${#got[@]} -eq 8 ] && break
  done
  echo "${got[@]}"
}

# As root the nodes run as the mysql account: the state transfer's rsync daemon then runs
# as that account too and can write into the joiner's folder.
run_user=""
if [ "$(id -u)" -eq 0 ] && id mysql >/dev/null 2>&1; then run_user=mysql; fi
user_args() { if [ -n "$run_user" ]; then echo "--user=$run_user"; elif [ "$(id -u)" -eq 0 ]; then echo "--user=root"; fi; }

client() {
  local n="$1"; shift
  mariadb --no-defaults --protocol=socket -S "$dir/n$n/mysqld.sock" -u root "$@"
}

# launch N SQL_PORT CLUSTER_ADDRESS GALERA_PORT IST_PORT SST_PORT [extra]
launch() {
  local n="$1" port="$2" cluster="$3" gport="$4" ist="$5" sst="$6"; shift 6
  local d="$dir/n$n"
  mkdir -p "$d/tmp"
  if [ -n "$run_user" ]; then chown -R "$run_user" "$d"; fi
  mariadbd --no-defaults $(user_args) --datadir="$d/data" --socket="$d/mysqld.sock" --port="$port" \
    --tmpdir="$d/tmp" --bind-address=127.0.0.1 --pid-file="$d/mysqld.pid" --log-error="$d/mysqld.log" \
    --skip-name-resolve --innodb-buffer-pool-size=128M --innodb-flush-log-at-trx-commit=2 \
    --max-allowed-packet=64M --binlog-format=ROW --innodb-autoinc-lock-mode=2 \
    --wsrep-on=ON --wsrep-provider="$provider" --wsrep-cluster-name=zorq_test --wsrep-node-name="n$n" \
    --wsrep-cluster-address="$cluster" --wsrep-node-address="127.0.0.1:$gport" \
    --wsrep-provider-options="gmcast.listen_addr=tcp://127.0.0.1:$gport;ist.recv_addr=127.0.0.1:$ist" \
    --wsrep-sst-method=rsync --wsrep-sst-receive-address="127.0.0.1:$sst" "$@" >/dev/null 2>&1 &
  local i
  for i in $(seq 1 1200); do
    if [ -S "$d/mysqld.sock" ] && { client "$n" --password="$password" -e 'SELECT 1' >/dev/null 2>&1 \
        || client "$n" -e 'SELECT 1' >/dev/null 2>&1; }; then
      return 0
    fi
    sleep 0.1
  done
  say "node $n did not come up; last lines of $d/mysqld.log:"
  tail -20 "$d/mysqld.log" >&2 2>/dev/null
  return 1
}

stop_node() {
  local pidfile="$dir/n$1/mysqld.pid" pid i
  [ -f "$pidfile" ] || return 0
  pid=$(cat "$pidfile")
  kill "$pid" 2>/dev/null || return 0
  for i in $(seq 1 300); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null
}

wait_synced() {
  local n="$1" i state size
  for i in $(seq 1 600); do
    state=$(client "$n" --password="$password" -N -e "SHOW STATUS LIKE 'wsrep_local_state_comment'" 2>/dev/null | cut -f2)
    size=$(client "$n" --password="$password" -N -e "SHOW STATUS LIKE 'wsrep_cluster_size'" 2>/dev/null | cut -f2)
    if [ "$state" = "Synced" ] && [ "${size:-0}" -ge "$2" ]; then return 0; fi
    sleep 0.1
  done
  say "node $n is not synced (state: ${state:-none}, cluster size: ${size:-none})"
  return 1
}

start() {
  command -v mariadbd >/dev/null || PATH="$PATH:/usr/sbin"
  if [ ! -f "$provider" ]; then say "no Galera provider at $provider (Debian package galera-4)"; return 1; fi
  if ! command -v rsync >/dev/null; then say "rsync is missing (Debian package rsync)"; return 1; fi
  stop >/dev/null 2>&1
  rm -rf "$dir"
  mkdir -p "$dir/n1" "$dir/n2" && chmod 700 "$dir"
  if [ -n "$run_user" ]; then chown -R "$run_user" "$dir"; fi
  read -r p1 p2 g1 g2 i1 i2 s1 s2 <<<"$(pick_ports)"
  if [ -z "${s2:-}" ]; then say "no free ports"; return 1; fi
  if ! mariadb-install-db --no-defaults $(user_args) --datadir="$dir/n1/data" \
      --auth-root-authentication-method=normal --skip-test-db >"$dir/install.log" 2>&1; then
    say "mariadb-install-db failed:"; tail -20 "$dir/install.log" >&2
    return 1
  fi
  # the first node makes the cluster and the accounts, and stops cleanly
  launch 1 "$p1" "gcomm://" "$g1" "$i1" "$s1" --wsrep-new-cluster || return 1
  local sql=""
  for host in localhost 127.0.0.1 ::1; do
    sql="$sql CREATE USER IF NOT EXISTS 'root'@'$host';
      ALTER USER 'root'@'$host' IDENTIFIED BY '$password';
      GRANT ALL PRIVILEGES ON *.* TO 'root'@'$host' WITH GRANT OPTION;"
  done
  client 1 -e "$sql FLUSH PRIVILEGES;" || { say "setting the password failed"; return 1; }
  stop_node 1
  cp -a "$dir/n1/data" "$dir/n2/data"
  sed -i 's/^safe_to_bootstrap: 0/safe_to_bootstrap: 1/' "$dir/n1/data/grastate.dat"
  local cluster="gcomm://127.0.0.1:$g1,127.0.0.1:$g2"
  launch 1 "$p1" "gcomm://" "$g1" "$i1" "$s1" --wsrep-new-cluster || return 1
  launch 2 "$p2" "$cluster" "$g2" "$i2" "$s2" || return 1
  wait_synced 1 2 && wait_synced 2 2 || return 1
  echo "$p1,$p2" >"$dir/ports"
  say "running on 127.0.0.1:$p1 and 127.0.0.1:$p2 (folder $dir)"
  echo "ZORQ_GALERA_PORTS=$p1,$p2"
}

stop() {
  stop_node 2
  stop_node 1
  say "stopped"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop" >&2; exit 2 ;;
esac
