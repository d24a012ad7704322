#!/usr/bin/env bash
# Sets up, builds (Debug, AddressSanitizer + UndefinedBehaviorSanitizer) and
# runs every test with CTest inside a private network namespace that has only
# loopback. The include check runs first and stops it on a violation. The last
# lines are CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"

bash scripts/setup.sh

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

# Line tables only (-g1): the sanitizers' reports still name file and line, and
# the build and its links take a good part less time than with full debug data.
# A unity build (sources compiled in batches) takes about half the compile time
# of one unit per source; KV_UNITY=OFF builds each source alone.

# Every source of the program, its tools, tests, benchmarks and fuzz targets
# compiles on its own, as the program's own build (scripts/run.sh, one unit per
# source) compiles it: the unity build below would hide a missing include,
# which a neighbour in the same batch brings in. Syntax only, by clang with
# only the standard library's headers precompiled, as the program's own build
# precompiles them: a missing project, Qt or test framework include fails.
# clang reads of its precompiled header only what a source uses, which takes
# little more than half the processor time of the build's own compiler without
# one; with one, that compiler loads the whole header into every source and
# takes longer.
ALONE="${KV_ALONE_BUILD_DIR:-$ROOT/build/alone}"
cmake -S "$ROOT" -B "$ALONE" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DKV_SANITIZE=ON \
      -DKV_BUILD_TESTS=ON -DKV_BUILD_BENCH=ON -DKV_FUZZ_SOURCES=ON -DKV_UNITY=OFF -DKV_PCH=OFF -DKV_LIBRARY_GRAPH=OFF \
      -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
/usr/bin/python3 scripts/checkCompileAlone.py "$ALONE" --prepare --jobs "$JOBS" \
    --compiler clang++ --pch "$ROOT/cmake/pch/stdPch.h"
ALONE_DONE=$SECONDS
childCpu ALONE_CPU

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DKV_SANITIZE=ON \
      -DKV_BUILD_TESTS=ON -DKV_UNITY="${KV_UNITY:-ON}" >/dev/null
cmake --build "$BUILD" -j "$JOBS"
BUILD_DONE=$SECONDS
childCpu BUILD_CPU
# The tests' own time is CTest's last line.
echo "test.sh: set-up and source checks $CHECKS_DONE s, compile-alone pass $((ALONE_DONE - CHECKS_DONE)) s," \
     "test build $((BUILD_DONE - ALONE_DONE)) s (processor time: $CHECKS_CPU s, $((ALONE_CPU - CHECKS_CPU)) s," \
     "$((BUILD_CPU - ALONE_CPU)) s)"
rm -f "$CPU_FILE"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:halt_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$ROOT/tests/lsan.supp:print_suppressions=0"

# Every test process takes its locale from the environment: by default one
# whose decimal separator is a comma, so that a number written or read through
# the C library's locale instead of the number-text helper shows up.
export LC_ALL="${KV_TEST_LOCALE:-de_DE.UTF-8}"

# No traffic may leave the machine: the tests get a namespace with loopback only.
exec unshare --net sh -c "ip link set lo up && exec ctest --test-dir '$BUILD' --output-on-failure -j '$TEST_JOBS' --timeout 600"
