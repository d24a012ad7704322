#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs each of them. Not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
bash scripts/setup.sh
BUILD="${KV_BENCH_BUILD_DIR:-$ROOT/build/bench}"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
# The program's own compiler (scripts/run.sh).
source scripts/buildFolder.sh
cmake_fresh_for clang++ "$BUILD"
cmake -S "$ROOT" -B "$BUILD" -G Ninja ${KV_FRESH:-} -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF -DKV_BUILD_BENCH=ON >/dev/null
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

# Three model flights of about 6,000, 8,000 and 11,500 records replayed side
# by side at 30 times their pace: the process's CPU per record of each (the
# longest at most 1.03 times the shortest) and the share of the recovery saves
# (hand-overs and files, as kvreplay counts them) in each run's CPU (below 2 %).
kv_model_flight() {
  local name="$1"; shift
  [ -f "$DEMO_DIR/$name.hwbl" ] && [ -f "$DEMO_DIR/$name.csv" ] && return 0
  local geoid=()
  [ -f "$EGM_GRID" ] && geoid=(--geoid "$EGM_GRID")
  "$BUILD/bin/sondesim" "$@" --noise 2 "${geoid[@]}" --hwbl "$DEMO_DIR/$name.hwbl.part" --truth "$DEMO_DIR/$name.csv.part"
  mv "$DEMO_DIR/$name.csv.part" "$DEMO_DIR/$name.csv"
  mv "$DEMO_DIR/$name.hwbl.part" "$DEMO_DIR/$name.hwbl"
}
kv_model_flight flight40 --burst 40000
kv_model_flight flight40slow --burst 40000 --ascent 3.5
echo "== three model flights side by side, speed 30"
declare -A hwbl=([30km]=flight [40km]=flight40 [40km-slow]=flight40slow)
for name in 30km 40km 40km-slow; do
  fresh_station "$DEMO_DIR/three-$name"
  ( /usr/bin/time -f "cpu %U %S" unshare --net sh -c "ip link set lo up && exec \
      '$BUILD/bin/kvreplay' --folder '$DEMO_DIR/three-$name' --hwbl '$DEMO_DIR/${hwbl[$name]}.hwbl' \
      --truth '$DEMO_DIR/${hwbl[$name]}.csv' --speed 30 --timeout 3600" > "$DEMO_DIR/three-$name.out" 2>&1 ) &
done
wait
/usr/bin/python3 - "$DEMO_DIR" <<'PY'
import re, sys
figures = []
for name in ("30km", "40km", "40km-slow"):
    text = open("%s/three-%s.out" % (sys.argv[1], name)).read()
    records = re.search(r"^records (\d+),", text, re.M)
    saves = re.search(r"^recovery files (\d+), saves' CPU ([0-9.]+) s", text, re.M)
    cpu = re.search(r"^cpu ([0-9.]+) ([0-9.]+)", text, re.M)
    if not (records and saves and cpu):
        sys.exit("== the %s flight's replay gave no figures:\n%s" % (name, text))
    seconds = float(cpu.group(1)) + float(cpu.group(2))
    n = int(records.group(1))
    share = 100.0 * float(saves.group(2)) / seconds
    figures.append((name, n, seconds, share))
    print("%-10s %6d records, %7.2f s CPU, %7.1f us per record, %2s recovery files, saves %.2f %% of the CPU"
          % (name, n, seconds, 1e6 * seconds / n, saves.group(1), share))
per = [s / n for _, n, s, _ in figures]
ratio = per[-1] / per[0]
worst = max(f[3] for f in figures)
print("== CPU per record of the longest flight %.3f times the shortest's (at most 1.03), saves at most %.2f %% (below 2 %%)"
      % (ratio, worst))
PY

# The 30 km flight replayed at 240 times its pace against its parts measured
# alone (bench_replay: reading, unpacking, decoding, processing): the whole
# replay's CPU per second of the recording at most 1.3 times their sum. This
# machine's speed drifts by a third within minutes, so parts and whole are
# measured in turns, three times, and the median of the rounds' ratios taken.
# The whole is given two ways: the process from start to exit, and the replay
# itself (from the speed-up to the flight's end, as kvreplay counts it).
echo "== replay of the 30 km flight at speed 240 against its parts"
rounds=()
for round in 1 2 3; do
  parts=$(KV_BENCH_FLIGHT="$DEMO_DIR/flight.hwbl" KV_BENCH_GEOID="$EGM_GRID" unshare --net sh -c "ip link set lo up && exec \
    '$BUILD/bin/bench_replay' --benchmark_filter=BM_ReplayPart --benchmark_format=json" 2>/dev/null)
  fresh_station "$DEMO_DIR/parts240"
  whole=$( { /usr/bin/time -f "cpu %U %S" unshare --net sh -c "ip link set lo up && exec \
    '$BUILD/bin/kvreplay' --folder '$DEMO_DIR/parts240' --hwbl '$DEMO_DIR/flight.hwbl' \
    --truth '$DEMO_DIR/flight.csv' --speed 240 --timeout 1800"; } 2>&1)
  rounds+=("$parts" "$whole")
done
/usr/bin/python3 - "${rounds[@]}" <<'PY'
import json, re, statistics, sys
sums, wholes, replays = [], [], []
for k in range(0, len(sys.argv) - 1, 2):
    parts_text, whole_text = sys.argv[1 + k], sys.argv[2 + k]
    try:
        parts = [b["usPerRecordingSecond"] for b in json.loads(parts_text)["benchmarks"]]
    except (ValueError, KeyError):
        parts = []
    done = re.search(r"state done at ([0-9.]+) s of the recording", whole_text)
    cpu = re.search(r"^cpu ([0-9.]+) ([0-9.]+)", whole_text, re.M)
    span = re.search(r"^CPU ([0-9.]+) s from the speed-up to the end, ([0-9.]+) s of the recording", whole_text, re.M)
    if len(parts) != 4 or not done or not cpu or not span:
        sys.exit("== no figures:\n%s\n%s" % (parts_text, whole_text))
    whole = 1e6 * (float(cpu.group(1)) + float(cpu.group(2))) / float(done.group(1))
    replay = 1e6 * float(span.group(1)) / float(span.group(2))
    sums.append(sum(parts)); wholes.append(whole); replays.append(replay)
    print("   round %d: parts %s us per recording second (sum %.1f), whole process %.1f (%.2f times), "
          "the replay itself %.1f (%.2f times)"
          % (k // 2 + 1, " + ".join("%.1f" % p for p in parts), sum(parts), whole, whole / sum(parts),
             replay, replay / sum(parts)))
w = statistics.median(x / p for x, p in zip(wholes, sums))
r = statistics.median(x / p for x, p in zip(replays, sums))
print("== median of the rounds: whole process %.2f times its parts, the replay itself %.2f times (at most 1.3)"
      % (w, r))
PY
