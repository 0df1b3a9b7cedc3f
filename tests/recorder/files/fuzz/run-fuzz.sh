#!/bin/sh
# Builds the record file and reply decoder fuzz targets with clang and runs each for a while.
# Usage: tests/recorder/files/fuzz/run-fuzz.sh [seconds per target, default 180]
# Needs clang and libclang-rt-14-dev. Findings land in the build folder.
set -eu
seconds=${1:-180}
repo=$(cd "$(dirname "$0")/../../../.." && pwd)
build=${FUZZ_BUILD_DIR:-${TMPDIR:-/tmp}/ecg-build-fuzz}
CC=clang CXX=clang++ cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" fuzz_bsec_record_file fuzz_bsec_container fuzz_ecg_reply_decoder
status=0
for target in fuzz_bsec_record_file fuzz_bsec_container fuzz_ecg_reply_decoder; do
  corpus="$build/fuzz-corpus/$target"
  mkdir -p "$corpus" "$build/fuzz-findings"
  cp "$repo"/tests/data/bsec_fuzz_seed_*.bse "$corpus"/ 2>/dev/null || true
  echo "== $target for $seconds s"
  "$build/fuzz-bin/$target" "$corpus" -max_total_time="$seconds" -max_len=40960 -rss_limit_mb=1024 \
    -timeout=10 -artifact_prefix="$build/fuzz-findings/$target-" -print_final_stats=1 || status=1
done
exit $status
