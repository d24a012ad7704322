#!/usr/bin/python3
"""Builds a tree of one unit per source and names each source that does not compile.

A unity build compiles sources in batches, where one source's includes serve
its neighbours, so a source that lacks an include still builds there and fails
in a build of one unit per source, as the program's own build is. The tests'
build is therefore one unit per source as well, by the program's own build's
compiler and precompiled header: this runs it with ninja's -k 0, so that one
run finds every source that fails, and compiles besides every source of the
compile commands that no target of the build needs (the fuzz targets'), so
that each of them compiles on its own too.

Exits 1 naming each source that does not compile on its own, or with ninja's
status when something else in the build failed.
"""
import argparse
import json
import os
import re
import shlex
import subprocess
import sys
import time

STEP = re.compile(r"^\[\d+/\d+\] ")


def objects(build, source):
    """Each object of the compile commands with the source it is made of."""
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
            made[os.path.relpath(output, build)] = path
    return made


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
    ninja = subprocess.Popen(["ninja", "-C", build, "-k", "0", "-j", str(max(1, args.jobs)), "all"] + sorted(made),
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
    took = time.monotonic() - started

    for obj in sorted(failed, key=lambda o: made[o]):
        print("compile-alone: %s does not compile on its own:" % os.path.relpath(made[obj], source))
        for line in [l for l in failed[obj] if "error" in l][:8]:
            print("    " + line.replace(source + os.sep, ""))
    for outputs in other:
        print("compile-alone: the build failed at " + outputs)
    sources = len(set(made.values()))
    bad = len({made[o] for o in failed})
    print("compile-alone: %d of %d sources compile on their own (%.0f s)" % (sources - bad, sources, took))
    if failed:
        return 1
    return 1 if status != 0 else 0


if __name__ == "__main__":
    sys.exit(main())
