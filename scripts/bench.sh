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
# input buffers ran (at 1 a packet is lost).
DEMO_DIR="$ROOT/run/demo"
mkdir -p "$DEMO_DIR"
if [ ! -f "$DEMO_DIR/flight.hwbl" ] || [ ! -f "$DEMO_DIR/flight.csv" ]; then
  "$BUILD/bin/sondesim" --burst 30000 --noise 2 --hwbl "$DEMO_DIR/flight.hwbl.part" --truth "$DEMO_DIR/flight.csv.part"
  mv "$DEMO_DIR/flight.csv.part" "$DEMO_DIR/flight.csv"
  mv "$DEMO_DIR/flight.hwbl.part" "$DEMO_DIR/flight.hwbl"
fi
for sets in 1 4; do
  echo "== replay of the 30 km flight, $sets set(s) and session(s), speed 30"
  rm -rf "$DEMO_DIR/bench$sets"
  /usr/bin/time -f "cpu %U user %S system seconds, %e wall" unshare --net sh -c "ip link set lo up && exec \
    '$BUILD/bin/kvreplay' --folder '$DEMO_DIR/bench$sets' --hwbl '$DEMO_DIR/flight.hwbl' \
    --truth '$DEMO_DIR/flight.csv' --speed 30 --sets $sets --timeout 1800" | grep -v "^archived"
done
