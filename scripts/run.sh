#!/usr/bin/env bash
# Sets up, builds the program (Release) and starts it in the working folder
# run/. Extra arguments are passed to the program.
#
# --demo: the program with its window on a demo station with no hardware: one
# base-station tuner set "hw0" and the session "msess0" on its channel with the
# S7 decoder, the model flight's station, archive rows. The 30 km model flight
# is made once as the tuner's hardware log run/demo/flight.hwbl; Tools ->
# "Simulate file..." with that file replays it into the session. The program
# runs inside a network namespace with loopback only (the tuner's search
# broadcasts on every network), in the fresh working folder run/demo/station.
#
# --demo-headless: the same flight replayed at 30 times its pace into the
# program without its window; the session's states and the archived files are
# printed.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"

DEMO=""
ARGS=()
for a in "$@"; do
  case "$a" in
    --demo) DEMO=window ;;
    --demo-headless) DEMO=headless ;;
    *) ARGS+=("$a") ;;
  esac
done

bash scripts/setup.sh
source scripts/buildFolder.sh

BUILD="${KV_RUN_BUILD_DIR:-$ROOT/build/release}"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
# The tests' compiler (scripts/test.sh), which compiles each source as this build does.
cmake_fresh_for clang++ "$BUILD"
cmake -S "$ROOT" -B "$BUILD" -G Ninja ${KV_FRESH:-} -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "${KV_JOBS:-$(nproc)}"

mkdir -p "$ROOT/run"

source scripts/demoFlight.sh
EGM_GRID="$ROOT/run/zmSysData/egm2.5.dat"
kv_demo_geoid "$BUILD" "$EGM_GRID"
bash scripts/makeEventSounds.sh "$ROOT/run/zmSysData"

if [ -n "$DEMO" ]; then
  DEMO_DIR="$ROOT/run/demo"
  kv_demo_flight "$BUILD" "$DEMO_DIR" "$EGM_GRID"
  rm -rf "$DEMO_DIR/station"
  mkdir -p "$DEMO_DIR/station"
  [ -f "$EGM_GRID" ] && mkdir -p "$DEMO_DIR/station/zmSysData" && cp "$EGM_GRID" "$DEMO_DIR/station/zmSysData/"
  mkdir -p "$DEMO_DIR/station/zmSysData" && cp "$ROOT"/run/zmSysData/event*.mp3 "$DEMO_DIR/station/zmSysData/"
  if [ "$DEMO" = headless ]; then
    exec unshare --net sh -c "ip link set lo up && exec '$BUILD/bin/kvreplay' --folder '$DEMO_DIR/station' \
      --hwbl '$DEMO_DIR/flight.hwbl' --truth '$DEMO_DIR/flight.csv' --speed 30"
  fi
  "$BUILD/bin/kvreplay" --folder "$DEMO_DIR/station" --truth "$DEMO_DIR/flight.csv" --write-config zmAppDefault
  echo "run: in the window choose Tools -> Simulate file... and open $DEMO_DIR/flight.hwbl"
  cd "$DEMO_DIR/station"
  # The display's socket is a file, which the namespace still reaches.
  exec unshare --net sh -c "ip link set lo up && exec \"\$0\" \"\$@\"" "$BUILD/bin/kestrovin" ${ARGS[@]+"${ARGS[@]}"}
fi

cd "$ROOT/run"
exec "$BUILD/bin/kestrovin" ${ARGS[@]+"${ARGS[@]}"}
