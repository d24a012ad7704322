#!/usr/bin/env bash
# Sets up, builds (Debug, AddressSanitizer + UndefinedBehaviorSanitizer) and
# runs every test with CTest inside a private network namespace that has only
# loopback. The include check runs first and stops it on a violation. The last
# lines are CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"

bash scripts/setup.sh
source scripts/buildFolder.sh

# Layering before anything is built: every project include stays within the
# including library and the libraries it links.
/usr/bin/python3 scripts/checkIncludes.py
# One folder per library, and no CMake file reaching outside its folder.
/usr/bin/python3 scripts/checkFolders.py
# Flag words are named, not restated as hex literals.
/usr/bin/python3 scripts/checkHexLiterals.py
# Objects come as typed references, not as casts to concrete classes.
/usr/bin/python3 scripts/checkCasts.py
# The reports name neither the application nor the session class.
/usr/bin/python3 scripts/checkSeams.py

# Processor seconds (user and system) its children have taken so far: with
# the wall time it tells what a part would take on fewer processors.
CPU_FILE="$(mktemp)"
# childCpu <variable>: run in this shell, not in a command substitution, whose
# own children would be counted instead.
childCpu() {
    times >"$CPU_FILE"
    printf -v "$1" '%s' "$(awk 'NR == 2 { s = 0; for (i = 1; i <= 2; ++i) { split($i, t, /[ms]/); s += t[1] * 60 + t[2] }
                                printf "%d", s }' "$CPU_FILE")"
}

CHECKS_DONE=$SECONDS
childCpu CHECKS_CPU

BUILD="${KV_TEST_BUILD_DIR:-$ROOT/build/test}"
JOBS="${KV_JOBS:-$(nproc)}"
# Many tests spend part of their time waiting (for a child program, a socket, a
# paced replay, a timer), so CTest runs twice as many as there are processors;
# every test must pass at that load anyway.
TEST_JOBS="${KV_TEST_JOBS:-$((2 * JOBS))}"
export CCACHE_BASEDIR="$ROOT"
export CCACHE_NOHASHDIR=1

# One build for the tests, by clang, one unit per source as the program's own
# build (scripts/run.sh) compiles each source, with the same precompiled
# headers: a source that lacks a project include fails here, and the check
# names it.
# The benchmarks' and the fuzz targets' sources, which no test needs built,
# are compiled on their own too, syntax only.
# Line tables only (-g1): the sanitizers' reports still name file and line, and
# the build and its links take a good part less time than with full debug data.
# clang reads of a precompiled header only what a source uses: one unit per
# source takes it about as long as gcc takes in batches of 32.
cmake_fresh_for clang++ "$BUILD"
cmake -S "$ROOT" -B "$BUILD" -G Ninja ${KV_FRESH:-} -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DKV_SANITIZE=ON -DKV_UNITY=OFF \
      -DKV_BUILD_TESTS=ON -DKV_BUILD_BENCH=OFF -DKV_BENCH_SOURCES=ON -DKV_FUZZ_SOURCES=ON >/dev/null
/usr/bin/python3 scripts/checkCompileAlone.py "$BUILD" --jobs "$JOBS"
BUILD_DONE=$SECONDS
childCpu BUILD_CPU
# The tests' own time is CTest's last line.
echo "test.sh: set-up and source checks $CHECKS_DONE s, build of one unit per source $((BUILD_DONE - CHECKS_DONE)) s" \
     "(processor time: $CHECKS_CPU s, $((BUILD_CPU - CHECKS_CPU)) s)"
rm -f "$CPU_FILE"

# The sanitizers' options and the display platform come from
# tests/testEnvironment.cmake, which CTest reads itself.

# Every test process takes its locale from the environment: by default one
# whose decimal separator is a comma, so that a number written or read through
# the C library's locale instead of the number-text helper shows up.
export LC_ALL="${KV_TEST_LOCALE:-de_DE.UTF-8}"

# No traffic may leave the machine: the tests get a namespace with loopback only.
exec unshare --net sh -c "ip link set lo up && exec ctest --test-dir '$BUILD' --output-on-failure -j '$TEST_JOBS' --timeout 600"
