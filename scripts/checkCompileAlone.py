#!/usr/bin/python3
"""Builds a tree of one unit per source and names each source that does not compile.

A unity build compiles sources in batches, where one source's includes serve
its neighbours, so a source that lacks an include still builds there and fails
in a build of one unit per source, as the program's own build is. The tests'
build is therefore one unit per source as well, by the program's own build's
compiler and precompiled header: this runs it with ninja's -k 0, so that one
run finds every source that fails. The sources of the compile commands that
nothing the build makes needs (the benchmarks' and the fuzz targets', listed
with KV_BENCH_SOURCES and KV_FUZZ_SOURCES) are then compiled on their own,
syntax only.

Exits 1 naming each source that does not compile on its own, or with ninja's
status when something else in the build failed.
"""
import argparse
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import time

STEP = re.compile(r"^\[\d+/\d+\] ")


def objects(build, source):
    """Each object of the compile commands with the source it is made of and
    the command that makes it."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    made = {}
    for e in entries:
        args = shlex.split(e["command"]) if "command" in e else list(e["arguments"])
        if "-o" not in args[:-1]:
            continue
        output = os.path.normpath(os.path.join(e["directory"], args[args.index("-o") + 1]))
        path = os.path.realpath(os.path.join(e["directory"], e["file"]))
        if path.startswith(source + os.sep) and not path.startswith(build + os.sep):
            made[os.path.relpath(output, build)] = (path, e["directory"], args)
    return made


def syntax_only(args):
    """The compile command without its outputs and launcher, syntax only."""
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
        elif a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif a not in ("-c", "-MD", "-MMD"):
            out.append(a)
    # The launcher (ccache through cmake -E env) stays out: nothing is written.
    for i, a in enumerate(out):
        if re.search(r"(^|/)(c\+\+|g\+\+|clang\+\+)(-[0-9.]+)?$", a):
            return out[i:] + ["-fsyntax-only"]
    return out + ["-fsyntax-only"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", help="a build folder configured with KV_UNITY=OFF (Ninja, compile commands)")
    parser.add_argument("--source", default=os.getcwd(), help="the source tree (default: the current folder)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    args = parser.parse_args()

    source = os.path.realpath(args.source)
    build = os.path.realpath(args.build)
    made = objects(build, source)
    if not made:
        sys.exit("compile-alone: no sources found in " + build)

    started = time.monotonic()
    needed = set(subprocess.run(["ninja", "-C", build, "-t", "inputs", "all"], check=True,
                                capture_output=True, text=True).stdout.split())
    ninja = subprocess.Popen(["ninja", "-C", build, "-k", "0", "-j", str(max(1, args.jobs)), "all"],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    failed = {}   # object -> the compiler's lines
    other = []    # outputs of failed steps that are not a source's object
    current = None
    for line in ninja.stdout:
        sys.stdout.write(line)
        sys.stdout.flush()
        if line.startswith("FAILED: "):
            outputs = line[len("FAILED: "):].split()
            hit = [o for o in outputs if o in made]
            if hit:
                current = failed.setdefault(hit[0], [])
            else:
                current = None
                other.append(" ".join(outputs))
        elif STEP.match(line) or line.startswith("ninja: "):
            current = None
        elif current is not None:
            current.append(line.rstrip("\n"))
    status = ninja.wait()

    # What the build made no object of: the headers they include are there now.
    def check(obj):
        path, directory, cmd = made[obj]
        r = subprocess.run(syntax_only(cmd), cwd=directory, capture_output=True, text=True, errors="replace")
        return obj, r.returncode, r.stderr.splitlines()

    rest = sorted(o for o in made if o not in needed)
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for obj, rc, err in pool.map(check, rest):
            if rc != 0:
                failed[obj] = err
    took = time.monotonic() - started

    for obj in sorted(failed, key=lambda o: made[o][0]):
        print("compile-alone: %s does not compile on its own:" % os.path.relpath(made[obj][0], source))
        for line in [l for l in failed[obj] if "error" in l][:8]:
            print("    " + line.replace(source + os.sep, ""))
    for outputs in other:
        print("compile-alone: the build failed at " + outputs)
    sources = len({p for p, _, _ in made.values()})
    bad = len({made[o][0] for o in failed})
    print("compile-alone: %d of %d sources compile on their own, %d of them syntax only (%.0f s)" %
          (sources - bad, sources, len({made[o][0] for o in rest}), took))
    if failed:
        return 1
    return 1 if status != 0 else 0


if __name__ == "__main__":
    sys.exit(main())
