#!/usr/bin/env bash
# Builds every fuzz target with clang (libFuzzer, ASan, UBSan) and runs each for a while,
# starting from its committed corpus. New inputs go to a working corpus in the build
# folder; findings land in build folder/fuzz-findings.
# Usage: tests/fuzz/run-fuzz.sh [seconds per target, default 180] [target name pattern]
set -euo pipefail
seconds=${1:-180}
pattern=${2:-.}
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${FUZZ_BUILD_DIR:-$repo/build-fuzz}
CC=clang CXX=clang++ cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSUITE_SANITIZE=ON -DSUITE_FUZZ=ON >/dev/null
targets=$(cd "$build/fuzz-bin" 2>/dev/null && ls *.corpus 2>/dev/null | sed 's/\.corpus$//' | grep -E "$pattern" || true)
if [ -z "$targets" ]; then
  # First run: the list of targets is written at configure time, build them all.
  targets=$(grep -rhoE 'suite_add_fuzz_target\(([a-z0-9_]+)' "$repo/tests" --include=CMakeLists.txt \
    | sed 's/.*(//' | grep -E "$pattern")
fi
# shellcheck disable=SC2086
cmake --build "$build" -j2 --target $targets
status=0
mkdir -p "$build/fuzz-findings"
for t in $targets; do
  seed=$(cat "$build/fuzz-bin/$t.corpus")
  work="$build/fuzz-corpus/$t"
  mkdir -p "$work"
  echo "== $t for $seconds s (seeds: $seed)"
  log="$build/fuzz-findings/$t.log"
  if ! ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=0 \
    "$build/fuzz-bin/$t" "$work" "$seed" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
    -malloc_limit_mb=1024 -timeout=10 -artifact_prefix="$build/fuzz-findings/$t-" -print_final_stats=1 \
    >"$log" 2>&1; then
    status=1
    echo "   FINDING (see $log)"
  fi
  grep -E '^(SUMMARY|stat::number_of_executed_units|stat::new_units_added|artifact_prefix|Test unit written)' "$log" | sed 's/^/   /' || true
done
exit $status
