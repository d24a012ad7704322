#!/usr/bin/python3
"""Checks that the folder tree is the library map: one folder per library.

- Every source a library compiles lies under the library's own folder (the
  folder of the CMake file that adds it) and under no other library's folder.
- A folder that holds a library's folder holds no sources of its own: such a
  folder only groups libraries and programs, side by side.
- No CMake file reaches outside its own folder for sources, lists or
  includes (`../`, `${PROJECT_SOURCE_DIR}/`), except into the build folder.

The program's libraries are checked; those of tests, benchmarks and fuzz
targets (tests/, bench/, fuzz/) only for the reach of their CMake files.

    /usr/bin/python3 scripts/checkFolders.py [project root]

Prints one line per fault and exits 1 when there is one; exits 0 silently
otherwise.
"""
import os
import re
import sys

import checkIncludes

ROOT = checkIncludes.ROOT
SUPPORT_FOLDERS = ("tests", "bench", "fuzz")
# A word of a CMake file that names a place outside the file's own folder.
REACH = re.compile(r'(\.\./|\$\{(?:PROJECT_SOURCE_DIR|CMAKE_SOURCE_DIR)\}/?)')
# The build folder, which any CMake file may name.
INTO_BUILD = re.compile(r'\$\{(?:CMAKE_BINARY_DIR|PROJECT_BINARY_DIR)\}|\$\{PROJECT_SOURCE_DIR\}/build(/|$)')
# Commands whose arguments name files the build reads: sources, lists, includes.
FILE_COMMANDS = {"add_library", "add_executable", "add_subdirectory", "include", "file", "list",
                 "target_sources", "set", "configure_file"}


def is_support(folder):
    return folder.split("/")[0] in SUPPORT_FOLDERS


def inside(path, folder):
    return folder == "" or path == folder or path.startswith(folder + "/")


def library_folders(p):
    """{library: folder of the CMake file that adds it}, program libraries only."""
    folders = {}
    for folder in sorted(p.read_folders):
        path = os.path.join(ROOT, folder, "CMakeLists.txt")
        for command, args in checkIncludes.cmake_commands(path):
            if command == "add_library" and args and args[0] in p.libraries and not is_support(folder):
                folders[args[0]] = folder
    return folders


def cmake_files():
    for dirpath, dirnames, filenames in os.walk(ROOT):
        dirnames[:] = [d for d in dirnames if not (dirpath == ROOT and d == "build") and not d.startswith(".")]
        for name in filenames:
            if name == "CMakeLists.txt" or name.endswith(".cmake"):
                yield checkIncludes.rel(os.path.join(dirpath, name))


def reach_faults(path):
    """Arguments of file-naming commands that leave the file's own folder."""
    if path.startswith("cmake/") or "/" not in path:
        return []  # the project's own CMake modules and top list span the tree
    faults = []
    for command, args in checkIncludes.cmake_commands(os.path.join(ROOT, path)):
        if command not in FILE_COMMANDS:
            continue
        for a in args:
            if REACH.search(a) and not INTO_BUILD.search(a):
                faults.append(f"{path}: {command}(... {a} ...) reaches outside its folder")
    return faults


def main():
    p = checkIncludes.project()
    p.read()
    folders = library_folders(p)
    faults = []
    for library, folder in sorted(folders.items()):
        for other, other_folder in sorted(folders.items()):
            if other != library and inside(other_folder, folder):
                faults.append(f"{other_folder}/: the folder of {other} lies inside {library}'s folder {folder}/")
    own = {}
    for source, unit in p.owner.items():
        if unit in folders:
            own.setdefault(unit, []).append(source)
    for library, sources in sorted(own.items()):
        for source in sorted(sources):
            if not inside(source, folders[library]):
                faults.append(f"{source}: compiled into {library}, outside its folder {folders[library]}/")
    groups = {os.path.dirname(f) for f in folders.values() if "/" in f}
    for library, folder in folders.items():
        parent = os.path.dirname(folder)
        while parent:
            groups.add(parent)
            parent = os.path.dirname(parent)
    for group in sorted(groups):
        base = os.path.join(ROOT, group)
        if group in folders.values() or not os.path.isdir(base):
            continue
        for name in sorted(os.listdir(base)):
            if name.endswith(checkIncludes.SOURCE_EXTENSIONS):
                faults.append(f"{group}/{name}: a source in {group}/, which groups library folders")
    for path in sorted(cmake_files()):
        faults += reach_faults(path)
    for f in faults:
        print(f)
    if faults:
        print(f"folder check: {len(faults)} fault(s) in the folder tree")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
