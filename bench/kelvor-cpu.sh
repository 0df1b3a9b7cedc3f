#!/usr/bin/env bash
# CPU of the whole recorder program while it shows live 12-lead ECG at 1000 Hz from the
# recorder emulator (Kelvor --demo). Prints the share of one core taken by Kelvor (all its
# threads) and, separately, by the emulator. Not a test: it reports, it does not judge.
#   bench/kelvor-cpu.sh [BUILD_DIR] [SECONDS]     (default: build, 30 s)
# Uses xvfb-run when it is installed (a real X server paints), else the offscreen platform;
# KELVOR_BENCH_PLATFORM=offscreen chooses the latter. The machine's load average is printed
# with the figure: on a loaded machine the same work takes more CPU time.
set -euo pipefail
BUILD=${1:-build}
SECONDS_MEASURED=${2:-30}
KELVOR="$BUILD/bin/Kelvor"
[ -x "$KELVOR" ] || { echo "no $KELVOR (cmake --build $BUILD --target Kelvor kelvor-sim)" >&2; exit 1; }
KELVOR=$(readlink -f "$KELVOR")

WORK=$(mktemp -d)
trap 'kill "$PID" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$WORK"' EXIT
mkdir -p "$WORK/data" "$WORK/home"
printf '[Configuration]\r\nTsrMode=0\r\nMeasFreq=1000\r\n' > "$WORK/data/config.ini"
export KELVOR_DATA_DIR="$WORK/data" HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" \
  XDG_DATA_HOME="$WORK/home/.local/share"

if command -v xvfb-run >/dev/null && [ "${KELVOR_BENCH_PLATFORM:-}" != offscreen ]; then
  PLATFORM=xvfb
  xvfb-run -a -s "-screen 0 1400x900x24" "$KELVOR" --demo > "$WORK/out.txt" 2>&1 &
else
  PLATFORM=offscreen
  QT_QPA_PLATFORM=offscreen "$KELVOR" --demo > "$WORK/out.txt" 2>&1 &
fi
PID=$!

# The program itself (xvfb-run forks it) and its emulator child.
kpid=""
for _ in $(seq 100); do
  kpid=$(pgrep -f -n "^$KELVOR --demo" || true)
  [ -n "$kpid" ] && break
  sleep 0.1
done
[ -n "$kpid" ] || { cat "$WORK/out.txt"; echo "Kelvor did not start" >&2; exit 1; }
spid=""
for _ in $(seq 100); do
  spid=$(pgrep -P "$kpid" -f kelvor-sim || true)
  [ -n "$spid" ] && break
  sleep 0.1
done

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
HZ=$(getconf CLK_TCK)
for _ in $(seq 300); do
  grep -q "live ECG" "$WORK/out.txt" && break
  sleep 0.1
done
grep -q "live ECG" "$WORK/out.txt" || { cat "$WORK/out.txt"; echo "no live ECG within 30 s" >&2; exit 1; }
# The live screen (about 15 s at 25 mm/s) fills up first; the figure is of a full screen.
sleep 20
k0=$(ticks "$kpid"); s0=$( [ -n "$spid" ] && ticks "$spid" || echo 0); t0=$(date +%s.%N)
sleep "$SECONDS_MEASURED"
k1=$(ticks "$kpid"); s1=$( [ -n "$spid" ] && ticks "$spid" || echo 0); t1=$(date +%s.%N)
threads=$(ls "/proc/$kpid/task" | wc -l)
rss=$(awk '/VmRSS/ {print $2}' "/proc/$kpid/status")
live=$(ss -tnp 2>/dev/null | grep -c "pid=$kpid," || true)
load=$(cut -d' ' -f1-3 /proc/loadavg)

awk -v k=$((k1 - k0)) -v s=$((s1 - s0)) -v hz="$HZ" -v a="$t0" -v b="$t1" -v p="$PLATFORM" \
    -v th="$threads" -v rss="$rss" -v live="$live" 'BEGIN {
  wall = b - a
  printf "Kelvor --demo, 12 leads at 1000 Hz, %s platform, %.1f s measured\n", p, wall
  printf "  Kelvor:     %5.1f %% of one core (%d threads, %d MB resident, %d TCP link)\n", 100 * k / hz / wall, th, rss / 1024, live
  printf "  kelvor-sim: %5.1f %% of one core\n", 100 * s / hz / wall
}'
echo "  $(grep -o 'display every [0-9]* ms' "$WORK/out.txt" | head -1); load average $load on $(nproc) cores"
