#!/usr/bin/python3
"""Checks that every project #include stays within the libraries the including
code may use.

The CMake files are the architecture: each folder belongs to the library or
program that compiles it (add_library / add_executable and their file globs),
and a target may use its own files, the libraries it links and, through them,
whatever those link PUBLIC (top CMakeLists.txt and each folder's own). Test
folders may use what their test target links (kv_add_tests and kv_add_gui_tests in
tests/CMakeLists.txt), a fuzz target what kv_add_fuzz_target in
fuzz/CMakeLists.txt links for it.
Shared test support (tests/support) is not checked.

    /usr/bin/python3 scripts/checkIncludes.py [project root]

Prints one line per include that reaches outside and exits 1 when there is
one; exits 0 silently otherwise.
"""
import glob
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
SOURCE_EXTENSIONS = (".h", ".hpp", ".cpp", ".c")
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE"}


def rel(path):
    return os.path.relpath(path, ROOT).replace(os.sep, "/")


def cmake_commands(path):
    """(name, [arguments]) of every command of a CMake file, comments removed."""
    text = open(path, encoding="utf-8").read()
    text = re.sub(r'#[^\n]*', "", text)
    for match in re.finditer(r'([A-Za-z_][A-Za-z0-9_]*)\s*\(((?:[^()]|\([^()]*\))*)\)', text):
        yield match.group(1).lower(), match.group(2).split()


class project:
    def __init__(self):
        self.owner = {}        # file (relative path) -> unit name
        self.folder_owner = {} # folder -> unit name, for files no target names
        self.links = {}        # unit -> {keyword: [targets]}
        self.libraries = set()
        self.test_folders = {} # tests/<folder> -> unit
        self.read_folders = set()

    # ---- reading the CMake files

    def read(self):
        self.read_folder("")

    def read_folder(self, folder):
        path = os.path.join(ROOT, folder, "CMakeLists.txt")
        if not os.path.exists(path) or folder in self.read_folders:
            return
        self.read_folders.add(folder)
        base = os.path.join(ROOT, folder)
        globs, loop_files, stems = {}, {}, {}

        def expand(arguments):
            """Files named by source arguments: globs, lists and plain names."""
            files = []
            for a in arguments:
                var = re.fullmatch(r'\$\{(\w+)\}', a)
                if var and var.group(1) in globs:
                    files += globs[var.group(1)]
                elif var and var.group(1) in loop_files:
                    files += loop_files[var.group(1)]
                elif not a.startswith("$") and a.endswith(SOURCE_EXTENSIONS):
                    files.append(os.path.join(base, a))
            return files

        def targets(name):
            """A target name, or the targets a per-file name pattern stands for."""
            var = re.search(r'\$\{(\w+)\}', name)
            if not var:
                return [(name, None)]
            if var.group(1) not in stems:
                return []
            return [(name.replace(var.group(0), os.path.splitext(os.path.basename(f))[0]), f)
                    for f in stems[var.group(1)]]

        for command, args in cmake_commands(path):
            if command == "add_subdirectory" and args:
                self.read_folder(os.path.normpath(os.path.join(folder, args[0])).replace(os.sep, "/"))
            elif command == "file" and args and args[0] == "GLOB":
                patterns = [a.replace("${CMAKE_CURRENT_SOURCE_DIR}", base) for a in args[2:]
                            if a != "CONFIGURE_DEPENDS"]
                globs[args[1]] = sorted(f for p in patterns for f in glob.glob(p))
            elif command == "list" and len(args) >= 3 and args[0] in ("APPEND", "REMOVE_ITEM"):
                named = [os.path.normpath(a.replace("${CMAKE_CURRENT_SOURCE_DIR}", base)) for a in args[2:]]
                current = [os.path.normpath(f) for f in globs.get(args[1], [])]
                if args[0] == "APPEND":
                    globs[args[1]] = current + named
                else:
                    globs[args[1]] = [f for f in current if f not in named]
            elif command == "foreach" and len(args) >= 2:
                loop_files[args[0]] = expand(args[1:])
            elif command == "get_filename_component" and len(args) >= 3 and args[2] == "NAME_WE":
                source = re.fullmatch(r'\$\{(\w+)\}', args[1])
                if source and source.group(1) in loop_files:
                    stems[args[0]] = loop_files[source.group(1)]
            elif command in ("add_library", "add_executable") and args:
                for name, single in targets(args[0]):
                    files = [single] if single else expand(args[1:])
                    self.add_unit(name, files, folder, command == "add_library")
            elif command == "target_link_libraries" and args:
                for name, _ in targets(args[0]):
                    self.add_links(name, args[1:])
            elif command in ("kv_add_tests", "kv_add_gui_tests") and len(args) >= 2:
                self.add_test_unit(args[0], args[1], args[2:])
            elif command == "kv_add_fuzz_target" and args:
                self.add_unit(args[0] + "Fuzz", [os.path.join(base, args[0] + "Fuzz.cpp")], folder, False)
                self.add_links(args[0] + "Fuzz", ["PRIVATE"] + args[1:])

    def add_unit(self, name, files, folder, library):
        self.links.setdefault(name, {})
        if library:
            self.libraries.add(name)
        for f in files:
            self.owner[rel(f)] = name
            self.folder_owner.setdefault(os.path.dirname(rel(f)), set()).add(name)
        if not files:
            self.folder_owner.setdefault(folder, set()).add(name)

    def add_links(self, name, arguments):
        links = self.links.setdefault(name, {})
        keyword = "PRIVATE"
        for a in arguments:
            if a in LINK_KEYWORDS:
                keyword = a
            else:
                links.setdefault(keyword, []).append(a)

    def add_test_unit(self, name, folder, libraries):
        test_folder = "tests/" + folder
        self.test_folders[test_folder] = name
        self.test_folders[test_folder + "/programs"] = name
        self.add_links(name, ["PRIVATE"] + libraries)

    # ---- what a unit may use

    def public_closure(self, name, seen):
        if name in seen or name not in self.links:
            return
        seen.add(name)
        for keyword in ("PUBLIC", "INTERFACE"):
            for dep in self.links[name].get(keyword, []):
                self.public_closure(dep, seen)

    def allowed(self, unit):
        seen = set()
        self.public_closure(unit, seen)
        for deps in self.links.get(unit, {}).values():
            for dep in deps:
                self.public_closure(dep, seen)
        return {u for u in seen if u in self.libraries} | {unit}

    def unit_of(self, path):
        """The units a file belongs to: its target's, else those of its folder."""
        if path in self.owner:
            return {self.owner[path]}
        folder = os.path.dirname(path)
        if folder in self.test_folders:
            return {self.test_folders[folder]}
        while True:
            if folder in self.folder_owner:
                return self.folder_owner[folder]
            if not folder:
                return set()
            folder = os.path.dirname(folder)


def project_files():
    skip = {"build", ".git", "cmake", "scripts"}
    for dirpath, dirnames, filenames in os.walk(ROOT):
        dirnames[:] = [d for d in dirnames if not (dirpath == ROOT and d in skip) and not d.startswith(".")]
        for name in filenames:
            if name.endswith(SOURCE_EXTENSIONS):
                yield rel(os.path.join(dirpath, name))


INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def resolve(including, quote, target):
    """The project file an include names, or None for one outside the project."""
    bases = [os.path.dirname(including)] if quote == '"' else []
    bases.append("")
    if including.startswith("tests/"):
        bases.append("tests")
    for base in bases:
        candidate = os.path.normpath(os.path.join(base, target)).replace(os.sep, "/")
        if not candidate.startswith("..") and os.path.isfile(os.path.join(ROOT, candidate)):
            return candidate
    return None


def main():
    p = project()
    p.read()
    violations = []
    for path in sorted(project_files()):
        if path.startswith("tests/support/"):
            continue
        units = p.unit_of(path)
        if not units:
            violations.append(f"{path}: belongs to no library or program in the CMake files")
            continue
        allowed = set.union(*(p.allowed(u) for u in units))
        for number, line in enumerate(open(os.path.join(ROOT, path), encoding="utf-8", errors="replace"), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            target = resolve(path, match.group(1), match.group(2))
            if target is None or target.startswith("tests/"):
                continue
            owners = p.unit_of(target)
            if owners and owners & allowed:
                continue
            who = "/".join(sorted(units))
            of = "/".join(sorted(owners)) or "no target"
            violations.append(f"{path}:{number}: includes {target} of {of}, which {who} does not link "
                              f"(it may use {', '.join(sorted(allowed - units)) or 'no library'})")
    for v in violations:
        print(v)
    if violations:
        print(f"include check: {len(violations)} include(s) reach outside their library's links")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
