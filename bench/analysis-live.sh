#!/usr/bin/env bash
# CPU of the analysis program's live path (simulated USB sensor at 512 Hz through the
# driver module, intake, model, engine module and every chart in a visible window), once
# offscreen and once under a real X server (xvfb-run, when installed). Under Xvfb the X
# server's own CPU over the same stretch is printed too. Not a test: it reports.
#   bench/analysis-live.sh [BUILD_DIR] [SECONDS]     (default: build, 60 s measured)
# ANALYSIS_BENCH_PLATFORM=offscreen or =xvfb runs only that one.
set -euo pipefail
BUILD=${1:-build}
SECONDS_MEASURED=${2:-60}
BENCH="$BUILD/bin/bench_analysis_live"
[ -x "$BENCH" ] || { echo "no $BENCH (cmake --build $BUILD --target bench_analysis_live)" >&2; exit 1; }
BENCH=$(readlink -f "$BENCH")
WANT=${ANALYSIS_BENCH_PLATFORM:-both}

WORK=$(mktemp -d)
PID=""
trap '[ -n "$PID" ] && kill "$PID" 2>/dev/null; wait 2>/dev/null || true; rm -rf "$WORK"' EXIT
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_RUNTIME_DIR="$WORK/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
HZ=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }

if [ "$WANT" != xvfb ]; then
  QT_QPA_PLATFORM=offscreen "$BENCH" "$SECONDS_MEASURED" 2> "$WORK/offscreen.err"
  echo
fi

if [ "$WANT" != offscreen ]; then
  if ! command -v xvfb-run >/dev/null; then
    echo "xvfb-run is not installed: no figure under X"
    exit 0
  fi
  env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1400x900x24" "$BENCH" "$SECONDS_MEASURED" \
    > "$WORK/xvfb.out" 2> "$WORK/xvfb.err" &
  PID=$!
  xpid=""
  for _ in $(seq 100); do
    xpid=$(pgrep -P "$PID" -x Xvfb || true)
    [ -n "$xpid" ] && break
    sleep 0.1
  done
  # The X server over the program's steady stretch, which the program announces.
  for _ in $(seq 600); do grep -q "steady part begins" "$WORK/xvfb.err" && break; sleep 0.1; done
  x0=$( [ -n "$xpid" ] && ticks "$xpid" || echo 0); t0=$(date +%s.%N)
  for _ in $(seq $((SECONDS_MEASURED * 10 + 600))); do
    grep -q "steady part ends" "$WORK/xvfb.err" && break
    kill -0 "$PID" 2>/dev/null || break
    sleep 0.1
  done
  x1=$( [ -n "$xpid" ] && ticks "$xpid" || echo 0); t1=$(date +%s.%N)
  wait "$PID" || { cat "$WORK/xvfb.err" >&2; PID=""; exit 1; }
  PID=""
  cat "$WORK/xvfb.out"
  awk -v x=$((x1 - x0)) -v hz="$HZ" -v a="$t0" -v b="$t1" -v found="$xpid" 'BEGIN {
    if (found == "") print "Xvfb not found: its CPU is not shown"
    else printf "Xvfb (the X server) over the same stretch: %.2f %% of one core\n", 100 * x / hz / (b - a)
  }'
fi
