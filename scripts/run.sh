#!/usr/bin/env bash
# Sets up, builds the program (Release) and starts it in the working folder
# run/. Extra arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"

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

cd "$ROOT/run"
exec "$BUILD/bin/kestrovin" "$@"
