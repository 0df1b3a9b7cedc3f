#!/usr/bin/env bash
# The database benchmark on SQLite and on a throwaway PostgreSQL server, which is
# stopped on any exit.
#   bench/database.sh [BUILD_DIR] [bench_database options...]
#   bench/database.sh build --patients 10000 --measurements 20000
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
[ $# -gt 0 ] && shift
bin=$build/bin/bench_database
[ -x "$bin" ] || { echo "database.sh: $bin not built (cmake --build $build --target bench_database)" >&2; exit 1; }

eval "$(bash "$root/tools/pg-test-server.sh")"
trap 'bash "$root/tools/pg-test-server.sh" stop "$TESSARYN_TEST_PG_DIR"' EXIT
"$bin" --backend both "$@"
