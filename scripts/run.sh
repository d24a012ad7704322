#!/usr/bin/env bash
# Sets up, builds the program (Release) and starts it in the working folder
# run/. Extra arguments are passed to the program.
#
# --demo: a flight with no hardware. The 30 km model flight is made once as a
# tuner's hardware log in run/demo/, then replayed at 30 times its pace into
# the program without its window, inside a network namespace with loopback
# only; the session's states and the archived files are printed.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"

DEMO=0
ARGS=()
for a in "$@"; do
  if [ "$a" = "--demo" ]; then DEMO=1; else ARGS+=("$a"); fi
done

bash scripts/setup.sh

BUILD="${KV_RUN_BUILD_DIR:-$ROOT/build/release}"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "${KV_JOBS:-$(nproc)}"

mkdir -p "$ROOT/run"

# The geoid grid the program opens as ./zmSysData/egm2.5.dat, resampled from
# the EGM96 grid of the proj-data package; the tool writes it atomically.
EGM_GRID="$ROOT/run/zmSysData/egm2.5.dat"
EGM_SOURCE="${KV_EGM_SOURCE:-/usr/share/proj/egm96_15.gtx}"
if [ ! -f "$EGM_GRID" ]; then
  if [ -f "$EGM_SOURCE" ]; then
    mkdir -p "$ROOT/run/zmSysData"
    "$BUILD/bin/egmGridBuilder" "$EGM_SOURCE" "$EGM_GRID"
  else
    echo "run: $EGM_SOURCE not found; heights stay without geoid correction" >&2
  fi
fi

if [ "$DEMO" = 1 ]; then
  DEMO_DIR="$ROOT/run/demo"
  mkdir -p "$DEMO_DIR"
  if [ ! -f "$DEMO_DIR/flight.hwbl" ] || [ ! -f "$DEMO_DIR/flight.csv" ]; then
    echo "run: making the 30 km model flight in $DEMO_DIR"
    "$BUILD/bin/sondesim" --burst 30000 --noise 2 --hwbl "$DEMO_DIR/flight.hwbl.part" \
      --truth "$DEMO_DIR/flight.csv.part"
    mv "$DEMO_DIR/flight.csv.part" "$DEMO_DIR/flight.csv"
    mv "$DEMO_DIR/flight.hwbl.part" "$DEMO_DIR/flight.hwbl"
  fi
  rm -rf "$DEMO_DIR/station"
  mkdir -p "$DEMO_DIR/station"
  [ -f "$EGM_GRID" ] && mkdir -p "$DEMO_DIR/station/zmSysData" && cp "$EGM_GRID" "$DEMO_DIR/station/zmSysData/"
  exec unshare --net sh -c "ip link set lo up && exec '$BUILD/bin/kvreplay' --folder '$DEMO_DIR/station' \
    --hwbl '$DEMO_DIR/flight.hwbl' --truth '$DEMO_DIR/flight.csv' --speed 30"
fi

cd "$ROOT/run"
exec "$BUILD/bin/kestrovin" ${ARGS[@]+"${ARGS[@]}"}
