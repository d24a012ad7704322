#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs each of them. Not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
bash scripts/setup.sh
BUILD="${KV_BENCH_BUILD_DIR:-$ROOT/build/bench}"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=ON >/dev/null
cmake --build "$BUILD" -j "${KV_JOBS:-$(nproc)}"
# The GUI benchmarks need no display.
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
for b in "$BUILD"/bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  unshare --net sh -c "ip link set lo up && exec '$b' $*"
done

# The tuner's transform beside numpy.fft of the same lengths (bench_tuner's
# BM_Transform): microseconds per transform, the best of several runs.
echo "== numpy.fft beside bench_tuner"
/usr/bin/python3 - <<'PY'
import timeit
import numpy
for n in (4096, 65536):
    x = numpy.random.default_rng(3).integers(0, 256, n).astype(float)
    reps = 200 if n == 4096 else 20
    best = min(timeit.repeat(lambda: 2 * numpy.abs(numpy.fft.fft(x)) / n, number=reps, repeat=5)) / reps
    print("numpy_fft/%d %.1f us" % (n, best * 1e6))
PY

# The 30 km model flight replayed with one and with four sets and sessions
# at 30 times its pace: CPU seconds of each run and how full the decoders'
# input buffers ran (at 1 a packet is lost). Each run works in a fresh
# folder that sees the geoid grid.
source scripts/demoFlight.sh
DEMO_DIR="$ROOT/run/demo"
EGM_GRID="$ROOT/run/zmSysData/egm2.5.dat"
kv_demo_geoid "$BUILD" "$EGM_GRID"
kv_demo_flight "$BUILD" "$DEMO_DIR" "$EGM_GRID"
fresh_station() {
  rm -rf "$1"
  mkdir -p "$1"
  if [ -f "$EGM_GRID" ]; then ln -s "$(dirname "$EGM_GRID")" "$1/zmSysData"; fi
}
for sets in 1 4; do
  echo "== replay of the 30 km flight, $sets set(s) and session(s), speed 30"
  fresh_station "$DEMO_DIR/bench$sets"
  /usr/bin/time -f "cpu %U user %S system seconds, %e wall" unshare --net sh -c "ip link set lo up && exec \
    '$BUILD/bin/kvreplay' --folder '$DEMO_DIR/bench$sets' --hwbl '$DEMO_DIR/flight.hwbl' \
    --truth '$DEMO_DIR/flight.csv' --speed 30 --sets $sets --timeout 1800" | grep -v "^archived"
done

# The top replay speed at which no decoder buffer ran full: one set and
# session, the speed doubled from 30 while the buffer stayed below 0.9 (where
# the end-to-end test draws the line) and the flight was done.
top=0
for speed in 30 60 120 240 480 960; do
  echo "== replay of the 30 km flight, 1 set and session, speed $speed"
  fresh_station "$DEMO_DIR/speed$speed"
  out=$(unshare --net sh -c "ip link set lo up && exec \
    '$BUILD/bin/kvreplay' --folder '$DEMO_DIR/speed$speed' --hwbl '$DEMO_DIR/flight.hwbl' \
    --truth '$DEMO_DIR/flight.csv' --speed $speed --timeout 1800" 2>&1) || true
  echo "$out" | grep -v "^archived"
  fifo=$(echo "$out" | sed -n 's/.*decoder buffer at most \([0-9.]*\).*/\1/p' | head -1)
  if ! echo "$out" | grep -q "^state done" || [ -z "$fifo" ] || \
     ! /usr/bin/python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) < 0.9 else 1)" "$fifo"; then
    break
  fi
  top=$speed
done
echo "== top replay speed with no full decoder buffer: ${top}x"


# The same flight with the program's main window on a virtual display (its
# Telemetry pane open), one and four sets and sessions at 30 times its pace:
# the process's CPU time per second of the recording replayed, which with four
# sessions stays below 25 % of one core and at most 4.5 times that of one, and
# the window's 250 ms ticks.
declare -A cpu
for sets in 1 4; do
  echo "== replay of the 30 km flight with the main window, $sets set(s) and session(s), speed 30"
  fresh_station "$DEMO_DIR/window$sets"
  out=$(QT_QPA_PLATFORM=xcb unshare --net sh -c "ip link set lo up && exec xvfb-run -a -s '-screen 0 1280x1024x24' \
    '$BUILD/bin/window_replay' '$DEMO_DIR/window$sets' '$DEMO_DIR/flight.hwbl' '$DEMO_DIR/flight.csv' $sets 30" 2>&1) || true
  echo "$out" | grep -v "^archived\|XDG_RUNTIME_DIR" || true
  cpu[$sets]=$(echo "$out" | sed -n 's/.*: \([0-9.]*\) % of one core per replay second.*/\1/p')
done
/usr/bin/python3 - "${cpu[1]:-}" "${cpu[4]:-}" <<'PY'
import sys
try:
    one, four = float(sys.argv[1]), float(sys.argv[2])
except ValueError:
    sys.exit("== the window replays gave no CPU figure")
ratio = four / one
ok = four < 25.0 and ratio <= 4.5
print("== with the main window: 4 sessions %.2f %% of one core per replay second, %.2f times one session: %s"
      % (four, ratio, "within the limits (below 25 %, at most 4.5 times)" if ok else "OUTSIDE the limits"))
PY
