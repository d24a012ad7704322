#!/usr/bin/env bash
# Builds the options-file fuzz target with clang (libFuzzer + AddressSanitizer
# + UndefinedBehaviorSanitizer) and runs it. Not part of CI.
#
#   scripts/fuzz.sh [seconds] [extra libFuzzer arguments...]
#
# Default run time 300 s. New inputs go to build/fuzz/corpus (the seed corpus
# in fuzz/corpus/options is only read); crashes land in build/fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
SECONDS_TO_RUN="${1:-300}"
shift || true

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
bash scripts/setup.sh # spdlog and fmt for the logger the options code uses

OUT="$ROOT/build/fuzz"
mkdir -p "$OUT/obj" "$OUT/corpus" "$OUT/artifacts"

# The reader and what it links against, compiled straight from the sources.
SOURCES=(
  fuzz/optionsFileFuzz.cpp
  options/kvOption.cpp
  options/kvOptionsHolder.cpp
  options/optionsFile.cpp
  options/secretKeys.cpp
  utilities/numericUtils.cpp
  debugging/logControl/logGroup.cpp
  debugging/logControl/processLogger.cpp
  debugging/logControl/ramLogger.cpp
  platform/platformInfo.cpp
)
CXXFLAGS=(-std=c++20 -g -O1 -fno-omit-frame-pointer -I"$ROOT"
  -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
  -DFMT_SHARED -DSPDLOG_COMPILED_LIB -DSPDLOG_FMT_EXTERNAL -DSPDLOG_SHARED_LIB)

objects=()
for src in "${SOURCES[@]}"; do
  obj="$OUT/obj/$(echo "$src" | tr '/' '_').o"
  if [ ! -f "$obj" ] || [ "$src" -nt "$obj" ] || [ -n "$(find options utilities debugging platform -name '*.h' -newer "$obj" -print -quit)" ]; then
    echo "fuzz: compiling $src"
    clang++ "${CXXFLAGS[@]}" -c "$src" -o "$obj"
  fi
  objects+=("$obj")
done
clang++ -fsanitize=fuzzer,address,undefined "${objects[@]}" -lspdlog -lfmt -pthread -o "$OUT/optionsFileFuzz"
echo "fuzz: built $OUT/optionsFileFuzz"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
exec "$OUT/optionsFileFuzz" "$OUT/corpus" "$ROOT/fuzz/corpus/options" \
  -max_total_time="$SECONDS_TO_RUN" -max_len=4096 -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix="$OUT/artifacts/" -print_final_stats=1 "$@"
