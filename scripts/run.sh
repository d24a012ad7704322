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
cd "$ROOT/run"
exec "$BUILD/bin/kestrovin" "$@"
