#!/usr/bin/python3
"""Compiles every source of the tree on its own, syntax only, in parallel.

A unity build compiles sources in batches, where one source's includes serve
its neighbours, so a source that lacks an include still builds there and fails
in a build of one unit per source, as the program's own build is. This check
takes the compile commands of a build configured without unity batches
(CMAKE_EXPORT_COMPILE_COMMANDS) and runs each with -fsyntax-only.

With --compiler and --pch the sources are checked by that compiler (clang,
whose precompiled header is read only as far as a source uses it) with one
header of the standard library precompiled for each set of flags: a missing
project, Qt or test framework include still fails, and a missing standard
include would not break the program's own build either, which precompiles the
same header. It takes little more than half the processor time of the build's
own compiler without one.

Sources generated into the build tree (the Qt tools' output, resources) are
not checked; the headers they make must exist, so the build's generated files
come first (--prepare builds the targets that make them).

A source that compiled alone once is not compiled again while its command and
the files it read (the dependency list the compiler wrote) are unchanged: the
results are kept under --cache, with the paths of the source tree and the build
folder taken out, so that a fresh clone on the same machine reuses them.

Exits 1 naming each source that does not compile alone.
"""
import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time


def prepare(build):
    """Builds what the sources include but the tree does not hold: each target's
    generated Qt headers and resources, and the precompiled headers."""
    listed = subprocess.run(["ninja", "-C", build, "-t", "targets", "all"],
                            check=True, capture_output=True, text=True).stdout
    wanted = set()
    for line in listed.splitlines():
        target = line.split(":", 1)[0]
        if target.startswith("/"):
            continue
        if target.endswith(".gch") or (target.endswith("_autogen") and "/CMakeFiles/" not in target):
            wanted.add(target)
    if not wanted:
        return
    done = subprocess.run(["ninja", "-C", build] + sorted(wanted), capture_output=True, text=True)
    if done.returncode != 0:
        sys.stdout.write(done.stdout[-20000:])
        sys.stdout.write(done.stderr[-5000:])
        sys.exit("compile-alone: the generated files could not be built")


def syntax_only(entry):
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if a in ("-c", "-MD", "-MMD"):
            continue
        out.append(a)
    # The launcher (ccache through cmake -E env) stays out: nothing is written.
    for i, a in enumerate(out):
        if re.search(r"(^|/)(c\+\+|g\+\+|clang\+\+)(-[0-9.]+)?$", a):
            out = out[i:]
            break
    return out + ["-fsyntax-only"]


def source_argument(cmd, path, directory):
    """The index of the source in a compile command."""
    for i, a in enumerate(cmd):
        if not a.startswith("-") and os.path.realpath(os.path.join(directory, a)) == path:
            return i
    return None


class precompiledHeaders:
    """One precompiled header for each set of flags a source is compiled with,
    made when the first source with those flags needs it."""

    def __init__(self, header, folder):
        self.header = header
        self.folder = folder
        self.made = {}
        self.lock = threading.Lock()

    @staticmethod
    def flags(cmd, at):
        """The flags that shape the header: not include paths, nor the source."""
        out = []
        skip = False
        for i, a in enumerate(cmd[1:], 1):
            if skip:
                skip = False
                continue
            if i == at or a == "-fsyntax-only":
                continue
            if a in ("-I", "-isystem", "-iquote"):
                skip = True
                continue
            if a.startswith(("-I", "-isystem", "-iquote")):
                continue
            out.append(a)
        return out

    def get(self, cmd, at, directory):
        """The arguments that include the header, or the compiler's errors."""
        key = hashlib.sha1("\0".join(self.flags(cmd, at)).encode()).hexdigest()[:16]
        with self.lock:
            entry = self.made.get(key)
            if entry is None:
                entry = self.made[key] = {"lock": threading.Lock(), "result": None}
        with entry["lock"]:
            if entry["result"] is None:
                target = os.path.join(self.folder, key + ".pch")
                made = [a for i, a in enumerate(cmd) if i != at and a != "-fsyntax-only"]
                r = subprocess.run(made + ["-x", "c++-header", self.header, "-o", target],
                                   cwd=directory, capture_output=True, text=True)
                entry["result"] = (["-include-pch", target], "") if r.returncode == 0 else (None, r.stderr)
        return entry["result"]


class resultCache:
    """Sources that compiled alone, each with the files it read and their hashes."""

    def __init__(self, folder, source, build):
        self.folder = folder
        # The build folder first: it may lie inside the source tree. Paths
        # stand in commands with and without a separator after them (-I<tree>).
        self.roots = ((build, "<build>"), (source, "<source>"))
        self.hashes = {}
        self.lock = threading.Lock()
        if folder:
            os.makedirs(folder, exist_ok=True)

    def neutral(self, text):
        for root, mark in self.roots:
            text = text.replace(root, mark)
        return text

    def real(self, path):
        for root, mark in self.roots:
            if path.startswith(mark):
                return root + path[len(mark):]
        return path

    def digest(self, path):
        with self.lock:
            known = self.hashes.get(path)
        if known is None:
            try:
                with open(path, "rb") as f:
                    known = hashlib.sha1(f.read()).hexdigest()
            except OSError:
                known = ""
            with self.lock:
                self.hashes[path] = known
        return known

    def entry(self, path, cmd):
        key = hashlib.sha1(self.neutral("\0".join([path] + cmd)).encode()).hexdigest()
        return os.path.join(self.folder, key[:2], key + ".json")

    def passed(self, path, cmd):
        if not self.folder:
            return False
        try:
            with open(self.entry(path, cmd), encoding="utf-8") as f:
                read = json.load(f)
        except (OSError, ValueError):
            return False
        return bool(read) and all(self.digest(self.real(p)) == h for p, h in read)

    def remember(self, path, cmd, depfile):
        if not self.folder:
            return
        try:
            with open(depfile, encoding="utf-8") as f:
                text = f.read()
        except OSError:
            return
        text = text.replace("\\\n", " ").split(":", 1)[-1]
        files = [t.replace("\\ ", " ") for t in re.split(r"(?<!\\)\s+", text) if t]
        read = [[self.neutral(p), self.digest(p)] for p in sorted(set(files))]
        if not read or any(not h for _, h in read):
            return
        target = self.entry(path, cmd)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        with tempfile.NamedTemporaryFile("w", dir=os.path.dirname(target), delete=False, encoding="utf-8") as f:
            json.dump(read, f)
        os.replace(f.name, target)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build", help="a build folder configured with KV_UNITY=OFF and compile commands")
    parser.add_argument("--source", default=os.getcwd(), help="the source tree (default: the current folder)")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--prepare", action="store_true", help="build the generated files first")
    parser.add_argument("--compiler", help="check with this clang compiler instead of the build's own")
    parser.add_argument("--pch", help="a header of the standard library's that every source is checked with, "
                                      "precompiled (needs --compiler)")
    parser.add_argument("--cache", default=os.path.join(os.environ.get("XDG_CACHE_HOME") or
                                                         os.path.expanduser("~/.cache"), "kestrovin", "compileAlone"),
                        help="where the sources that compiled alone are kept ('' keeps none)")
    args = parser.parse_args()

    source = os.path.realpath(args.source)
    build = os.path.realpath(args.build)
    started = time.monotonic()
    if args.prepare:
        prepare(build)

    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    units = []
    seen = set()
    for e in entries:
        path = os.path.realpath(os.path.join(e["directory"], e["file"]))
        if not path.startswith(source + os.sep) or path.startswith(build + os.sep):
            continue
        if os.path.relpath(path, source).startswith("build" + os.sep):
            continue
        # One source may build into several targets; its includes are its own,
        # so one of them is enough.
        if path in seen:
            continue
        seen.add(path)
        cmd = syntax_only(e)
        if args.compiler:
            # The build's own warning options may be unknown to the other compiler.
            cmd = [args.compiler, "-Wno-unknown-warning-option"] + cmd[1:]
        units.append((path, e["directory"], cmd))
    if not units:
        sys.exit("compile-alone: no sources found in " + build)

    if args.pch and not args.compiler:
        sys.exit("compile-alone: --pch needs --compiler")
    if args.compiler and not shutil.which(args.compiler):
        sys.exit("compile-alone: no compiler " + args.compiler + " (scripts/setup.sh installs it)")
    header = os.path.realpath(args.pch) if args.pch else None
    # The header stands in the key by its name: the files it read stand in the
    # source's dependency list.
    mark = ["--pch", header] if header else []

    cache = resultCache(args.cache, source, build)
    scratch = tempfile.mkdtemp(prefix="compileAlone.")
    headers = precompiledHeaders(header, scratch) if header else None
    reused = 0

    def run(numbered):
        number, (path, directory, cmd) = numbered
        if cache.passed(path, cmd + mark):
            return path, None, ""
        run_cmd = cmd
        if headers:
            at = source_argument(cmd, path, directory)
            if at is None:
                return path, 1, "error: the source is not an argument of its compile command"
            included, err = headers.get(cmd, at, directory)
            if included is None:
                return path, 1, "precompiling " + header + ":\n" + err
            run_cmd = cmd[:1] + included + cmd[1:]
        depfile = os.path.join(scratch, "%d.d" % number)
        r = subprocess.run(run_cmd + ["-MD", "-MF", depfile], cwd=directory, capture_output=True, text=True)
        if r.returncode == 0:
            cache.remember(path, cmd + mark, depfile)
        return path, r.returncode, r.stderr

    failed = []
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            for path, rc, err in pool.map(run, enumerate(units)):
                if rc is None:
                    reused += 1
                elif rc != 0:
                    failed.append((path, err))
    finally:
        subprocess.run(["rm", "-rf", scratch])

    took = time.monotonic() - started
    for path, err in sorted(failed):
        print("compile-alone: %s does not compile on its own:" % os.path.relpath(path, source))
        lines = [l for l in err.splitlines() if "error" in l][:8]
        for l in lines:
            print("    " + l.replace(source + os.sep, ""))
    print("compile-alone: %d of %d sources compile on their own, %d of them unchanged since they last did (%.0f s)" %
          (len(units) - len(failed), len(units), reused, took))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
