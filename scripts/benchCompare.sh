#!/usr/bin/env bash
# The headline benchmarks of this checkout beside those of an earlier commit.
# Not part of CI.
#
#   scripts/benchCompare.sh <commit> [rounds] [benchmark executable...]
#
# Builds the benchmarks (Release, as scripts/bench.sh does) of this checkout
# in build/bench and of the commit in a worktree of its own beside it
# (build/benchCompare/<commit>/, made once, its build in its build/bench),
# then runs the headline benchmarks of both in turns on one processor (taskset;
# rounds, default 3; the side that runs first alternates from round to round,
# so that a drift within a round falls on both) and prints per benchmark each
# round's figure and iteration count of both sides, the median time of each and
# the ratio this/commit (below 1: this checkout is faster). Named executables
# (bench_processing ...) narrow the run to their headline benchmarks. KV_JOBS
# sets the compile jobs (default: the processors), KV_BENCH_CORE the processor
# (default: the last one this process may run on, so under taskset too).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"

if [ $# -lt 1 ]; then
  echo "usage: scripts/benchCompare.sh <commit> [rounds] [benchmark executable...]" >&2
  exit 2
fi
COMMIT=$(git rev-parse --verify "$1^{commit}")
ROUNDS="${2:-3}"
shift $(($# < 2 ? $# : 2))
ONLY="$*"
JOBS="${KV_JOBS:-$(nproc)}"
CORE="${KV_BENCH_CORE:-$(/usr/bin/python3 -c 'import os; print(max(os.sched_getaffinity(0)))')}"

# The headline benchmarks: executable and filter, one pair a line. Processing
# and recovery, decoding, the messages, the native file and the archive, the
# graph's repaint.
HEADLINES="
bench_processing ^BM_(FlightRecordAt|WholeFlightRecalculation|RecoverySaveAt)(/|$)
bench_decoders ^BM_decode/decoder:[0-9]+/signal:1/
bench_messages ^BM_(PreparedTable|Message<.*>|BufrEncode)(/|$)
bench_formats ^BM_(NativeSave|NativeLoad|ArchiveFirstScan)/
bench_gui_graphs ^BM_Repaint/
"
if [ -n "$ONLY" ]; then
  HEADLINES=$(while read -r exe filter; do
    if [ -n "$exe" ] && [[ " $ONLY " == *" $exe "* ]]; then echo "$exe $filter"; fi
  done <<<"$HEADLINES")
  [ -n "$HEADLINES" ] || { echo "no headline benchmark in: $ONLY" >&2; exit 2; }
fi

bash scripts/setup.sh
source scripts/buildFolder.sh

OTHER="$ROOT/build/benchCompare/${COMMIT:0:12}"
if [ ! -e "$OTHER/.git" ]; then
  mkdir -p "$(dirname "$OTHER")"
  git worktree add --detach "$OTHER" "$COMMIT" >/dev/null
fi

# Both trees build the same way. Without precompiled headers, whose files
# hold their tree's paths, ccache shares what the two trees have alike.
build() {
  local tree="$1" targets=()
  local exe filter
  while read -r exe filter; do
    [ -n "$exe" ] && [ -f "$tree/bench/${exe#bench_}.cpp" ] && targets+=("$exe")
  done <<<"$HEADLINES"
  (
    export CCACHE_BASEDIR="$tree" CCACHE_NOHASHDIR=1
    # The program's own compiler (scripts/run.sh), for both.
    cmake_fresh_for clang++ "$tree/build/bench"
    cmake -S "$tree" -B "$tree/build/bench" -G Ninja ${KV_FRESH:-} -DCMAKE_C_COMPILER=clang \
          -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release -DKV_BUILD_TESTS=OFF \
          -DKV_BUILD_BENCH=ON -DKV_LIBRARY_GRAPH=OFF -DKV_PCH=OFF >/dev/null
    cmake --build "$tree/build/bench" -j "$JOBS" --target "${targets[@]}"
  )
}
echo "== building the benchmarks of ${COMMIT:0:12}"
build "$OTHER"
echo "== building the benchmarks of this checkout"
build "$ROOT"

# The GUI benchmarks need no display.
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
RESULTS="$ROOT/build/benchCompare/results-${COMMIT:0:12}"
rm -rf "$RESULTS"
mkdir -p "$RESULTS"
for round in $(seq 1 "$ROUNDS"); do
  sides="old new"
  [ $((round % 2)) -eq 0 ] && sides="new old"
  while read -r exe filter; do
    [ -n "$exe" ] || continue
    for side in $sides; do
      tree="$ROOT"
      [ "$side" = old ] && tree="$OTHER"
      if [ ! -x "$tree/build/bench/bin/$exe" ]; then
        echo "== $exe: not in the $side tree, left out"
        continue
      fi
      echo "== round $round: $exe ($side)"
      # In the tree's own folder, each with loopback only, as scripts/bench.sh runs them.
      (cd "$tree" && unshare --net sh -c "ip link set lo up && exec taskset -c '$CORE' \
        '$tree/build/bench/bin/$exe' '--benchmark_filter=$filter' --benchmark_format=json \
        '--benchmark_out=$RESULTS/$exe.$side.$round.json' --benchmark_out_format=json" >/dev/null)
    done
  done <<<"$HEADLINES"
done

/usr/bin/python3 - "$RESULTS" "${COMMIT:0:12}" <<'PY'
import glob, json, os, statistics, sys

results, commit = sys.argv[1], sys.argv[2]
times = {}  # (exe, benchmark) -> {side: [real time in ns]}
rounds = {}  # (exe, benchmark) -> {round: {side: (real time in ns, iterations)}}
order = []
scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}
for path in sorted(glob.glob(os.path.join(results, "*.json"))):
    exe, side, rnd, _ = os.path.basename(path).rsplit(".", 3)
    with open(path, encoding="utf-8") as f:
        run = json.load(f)
    for b in run.get("benchmarks", []):
        if b.get("run_type", "iteration") != "iteration" or "real_time" not in b:
            continue
        key = (exe, b["name"])
        if key not in times:
            times[key] = {}
            order.append(key)
        ns = b["real_time"] * scale.get(b.get("time_unit", "ns"), 1)
        times[key].setdefault(side, []).append(ns)
        rounds.setdefault(key, {}).setdefault(int(rnd), {})[side] = (ns, b.get("iterations", 0))

def text(ns):
    for unit, factor in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= factor:
            return "%.3g %s" % (ns / factor, unit)
    return "%.3g ns" % ns

# Each round's figures first: a round whose iteration count is far below the
# others' (one cold iteration taken for the figure) shows here.
print("%-62s %5s %20s %20s %8s" % ("benchmark, each round", "round", commit + " (iterations)", "this (iterations)", "ratio"))
for key in sorted(order):
    for rnd in sorted(rounds.get(key, {})):
        r = rounds[key][rnd]
        def cell(side):
            return "%s (%d)" % (text(r[side][0]), r[side][1]) if side in r else "-"
        ratio = "%8.3f" % (r["new"][0] / r["old"][0]) if "old" in r and "new" in r and r["old"][0] > 0 else ""
        print("%-62s %5d %20s %20s %s" % ("%s %s" % key, rnd, cell("old"), cell("new"), ratio))
print()
print("%-62s %12s %12s %8s" % ("benchmark (median of the rounds)", commit, "this", "ratio"))
for key in sorted(order):
    sides = times[key]
    if "old" not in sides or "new" not in sides:
        print("%-62s %s" % ("%s %s" % key, "only in " + ("this checkout" if "new" in sides else commit)))
        continue
    old, new = statistics.median(sides["old"]), statistics.median(sides["new"])
    ratio = new / old if old > 0 else float("nan")
    print("%-62s %12s %12s %8.3f" % ("%s %s" % key, text(old), text(new), ratio))
PY
