#!/usr/bin/env bash
# A throwaway PostgreSQL server for the database tests: a temporary folder, a free
# loopback port, trust authentication (nothing listens beyond 127.0.0.1 and the
# folder's own socket), one empty test database.
#
#   eval "$(tools/pg-test-server.sh)"        # starts it; prints the export lines
#   tools/pg-test-server.sh stop "$TESSARYN_TEST_PG_DIR"
#
# The server refuses to run as root, so under root it runs as the `postgres` system
# user the Debian package creates.
set -euo pipefail

die() { echo "pg-test-server: $*" >&2; exit 1; }

bindir=""
for d in /usr/lib/postgresql/*/bin; do
  [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ] && bindir=$d
done
[ -n "$bindir" ] || die "no PostgreSQL server binaries under /usr/lib/postgresql (apt-get install postgresql)"

# Runs a server program as the folder's owner.
as_owner() {
  local owner=$1
  shift
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$owner" -- "$@"
  else
    "$@"
  fi
}

if [ "${1:-}" = stop ]; then
  dir=${2:-}
  [ -n "$dir" ] && [ -f "$dir/tessaryn-pg-test" ] || die "\"$dir\" is not a folder made by this script"
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_owner "$(stat -c %U "$dir/data")" "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 ||
      echo "pg-test-server: the server in $dir did not stop cleanly" >&2
  fi
  rm -rf "$dir"
  exit 0
fi
[ $# -eq 0 ] || die "usage: $0 | $0 stop <dir>"

owner=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  owner=postgres
  id -u "$owner" >/dev/null 2>&1 || die "running as root needs the \"postgres\" system user (installed with the postgresql package)"
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/tessaryn-pg.XXXXXX")
touch "$dir/tessaryn-pg-test"
chmod 755 "$dir"
chown "$owner" "$dir"
fail() {
  echo "pg-test-server: $*" >&2
  [ -f "$dir/server.log" ] && tail -n 20 "$dir/server.log" >&2
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_owner "$owner" "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  exit 1
}

as_owner "$owner" "$bindir/initdb" -D "$dir/data" -U tessaryn --auth=trust -E UTF8 --locale=C.UTF-8 --no-sync \
  >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; fail "initdb failed"; }

# A port nothing answers on; another program may still take it first, so a failed
# start is retried on another one.
port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
started=""
for _ in 1 2 3 4 5; do
  port=$((20000 + RANDOM % 40000))
  port_free "$port" || continue
  # fsync off: the folder is thrown away, only the client side is tested for crashes.
  if as_owner "$owner" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 -o \
    "-p $port -c listen_addresses=127.0.0.1 -c unix_socket_directories=$dir -c fsync=off -c max_connections=100" \
    start >/dev/null 2>&1; then
    started=yes
    break
  fi
done
[ -n "$started" ] || fail "the server did not start"

for _ in $(seq 1 50); do
  "$bindir/pg_isready" -q -h 127.0.0.1 -p "$port" -t 1 && break
  sleep 0.2
done
"$bindir/pg_isready" -q -h 127.0.0.1 -p "$port" -t 1 || fail "the server does not accept connections on 127.0.0.1:$port"

"$bindir/psql" -X -q -h 127.0.0.1 -p "$port" -U tessaryn -d postgres -c "create database tessaryn_test" >/dev/null ||
  fail "cannot create the test database"

echo "export TESSARYN_TEST_PG=postgresql://tessaryn@127.0.0.1:$port/tessaryn_test"
echo "export TESSARYN_TEST_PG_DIR=$dir"
