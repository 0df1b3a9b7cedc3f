#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: first the ordinary
# build (GCC, build/), then the sanitizer build (clang with AddressSanitizer and
# UndefinedBehaviorSanitizer, build-asan/). Both replay the fuzz corpora; the database
# tests run on SQLite and on a PostgreSQL test server started for the run.
# Usage: tools/run-tests.sh [--plain | --sanitize]   (default: both builds)
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-both}
case "$mode" in both|--plain|--sanitize) ;; *) echo "usage: $0 [--plain | --sanitize]" >&2; exit 2;; esac
bash tools/setup-deps.sh
jobs=$(nproc)

# The database tests also run on a throwaway PostgreSQL server (tools/pg-test-server.sh),
# stopped on any exit. Where the server binaries exist a server that does not start
# fails the run; CI always has them.
if compgen -G '/usr/lib/postgresql/*/bin/initdb' >/dev/null; then
  pg_env=$(bash tools/pg-test-server.sh) || { echo "run-tests: the PostgreSQL test server did not start" >&2; exit 1; }
  eval "$pg_env"
  trap 'bash tools/pg-test-server.sh stop "$TESSARYN_TEST_PG_DIR"' EXIT
  echo "PostgreSQL test server: $TESSARYN_TEST_PG"
elif [ -n "${CI:-}" ]; then
  echo "run-tests: no PostgreSQL server binaries in CI (tools/setup-deps.sh installs postgresql)" >&2
  exit 1
else
  echo "No PostgreSQL server binaries: the PostgreSQL database tests will be skipped."
fi

if [ "$mode" != --sanitize ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build
  ctest --test-dir build --output-on-failure -j"$jobs"
fi

if [ "$mode" != --plain ]; then
  CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSUITE_SANITIZE=ON >/dev/null
  cmake --build build-asan
  # Leaks are faults too; the suppressions name only what system libraries keep for
  # the life of the process (fonts, the Qt platform plug-in).
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1
  export LSAN_OPTIONS=suppressions=$PWD/tests/fuzz/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  ctest --test-dir build-asan --output-on-failure -j"$jobs"
fi
