#!/usr/bin/env bash
# Builds one fuzz target with clang (libFuzzer + AddressSanitizer +
# UndefinedBehaviorSanitizer) through CMake (KV_FUZZ) and runs it. Not part
# of CI.
#
#   scripts/fuzz.sh <target> [seconds] [extra libFuzzer arguments...]
#
# A target <target> is fuzz/<target>Fuzz.cpp (listed in fuzz/CMakeLists.txt):
# decoders, hwlog, lcpPacket, lcpCommand, nativeFile, legacyFile, optionsFile, telemetryStream,
# locatorReplay, extDescriptors (an extension's configuration descriptors),
# luaScript (a script run through the execution context, with the dictionary
# fuzz/luaScript.dict), luaImport (a file
# read by the shipped import example), controllerApi (the controller API's
# frames and readers).
# Default run time 300 s; 0 runs until stopped or until a -runs=N argument is
# reached. New inputs go to build/fuzz/corpus/<target> (the seed corpus in
# fuzz/corpus/<target> is only read); crashes land in
# build/fuzz/artifacts/<target>; with -jobs the job logs land in build/fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"

TARGET="${1:-}"
TARGET="${TARGET%Fuzz}"
if [ -z "$TARGET" ] || [ ! -f "fuzz/${TARGET}Fuzz.cpp" ]; then
  targets=$(cd fuzz && ls ./*Fuzz.cpp | sed 's|^\./||; s|Fuzz\.cpp$||' | tr '\n' ' ')
  echo "usage: scripts/fuzz.sh <target> [seconds] [libFuzzer arguments...]; targets: $targets" >&2
  exit 2
fi
shift
SECONDS_TO_RUN="${1:-300}"
shift || true

# Largest input tried: enough for a short flight's recovery blocks or data
# file, and for two sonde packets' samples at 24 kHz.
case "$TARGET" in
  telemetryStream | nativeFile | decoders | hwlog | luaImport) MAX_LEN=32768 ;;
  *) MAX_LEN=4096 ;;
esac

need=()
command -v clang++ >/dev/null 2>&1 || need+=(clang)
ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 || need+=(libclang-rt-14-dev)
if ((${#need[@]})); then
  echo "fuzz: installing ${need[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${need[@]}"
fi
bash scripts/setup.sh # the libraries the targets link

OUT="$ROOT/build/fuzz"
export CCACHE_BASEDIR="$ROOT" CCACHE_NOHASHDIR=1
cmake -S . -B "$OUT" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 -DCMAKE_C_FLAGS=-O1 \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DKV_FUZZ=ON -DKV_BUILD_TESTS=OFF -DKV_SANITIZE=OFF -DKV_TSAN=OFF >/dev/null
cmake --build "$OUT" -j4 --target "${TARGET}Fuzz"
echo "fuzz: built $OUT/bin/${TARGET}Fuzz"

mkdir -p "$OUT/corpus/$TARGET" "$OUT/artifacts/$TARGET"
# A target's dictionary, when it has one: fuzz/<target>.dict.
DICT=()
[ -f "$ROOT/fuzz/$TARGET.dict" ] && DICT=(-dict="$ROOT/fuzz/$TARGET.dict")
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$OUT"
exec "$OUT/bin/${TARGET}Fuzz" "$OUT/corpus/$TARGET" "$ROOT/fuzz/corpus/$TARGET" \
  -max_total_time="$SECONDS_TO_RUN" -max_len="$MAX_LEN" -rss_limit_mb=2048 -malloc_limit_mb=128 -timeout=10 \
  -artifact_prefix="$OUT/artifacts/$TARGET/" -print_final_stats=1 "${DICT[@]}" "$@"
