#!/usr/bin/python3
"""Checks that no C or C++ source casts to the concrete application, a meteo
session, the decoder registry or another concrete controller outside the files
the allow-list names.

Services are handed in as typed references; a cast to the concrete class finds
one behind the program's back and silently breaks when another implementation
is handed in. The casts looked at are dynamic_cast, static_cast,
dynamic_pointer_cast and static_pointer_cast (with or without std::) whose
target type is kvApplication, MeteoSessionController, decodersRegistry or any
class whose name ends in Controller, with or without namespace, const, pointer
or reference. The allow-list names files, each with its reason:

    bench/components.cpp: the benchmark drives the controller the application made

Comments, string and character literals are not looked at. An entry without a
reason, an entry naming nothing, and an entry that no longer covers any cast
are faults as well, so the list stays short and true.

    /usr/bin/python3 scripts/checkCasts.py [project root] [--allow list]

The list defaults to scripts/castAllowList.txt under the root. Prints one line
per fault and exits 1 when there is one; exits 0 silently otherwise.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checkHexLiterals import blank_non_code, read_allow_list, source_files  # noqa: E402

CONCRETE = r"(?:kvApplication|MeteoSessionController|decodersRegistry|\w*Controller)"
CAST = re.compile(r"(?<![\w.])(?:std\s*::\s*)?(dynamic_cast|static_cast|dynamic_pointer_cast|static_pointer_cast)"
                  r"\s*<\s*(?:const\s+|volatile\s+)*(?:::\s*)?(?:\w+\s*::\s*)*(" + CONCRETE + r")\b")


def casts(path):
    """(line, cast, target) of every cast to a concrete class in the file's code."""
    with open(path, encoding="utf-8", errors="replace") as f:
        code = blank_non_code(f.read())
    for match in CAST.finditer(code):
        yield code.count("\n", 0, match.start()) + 1, match.group(1), match.group(2)


def main(argv):
    arguments = list(argv[1:])
    allow = None
    if "--allow" in arguments:
        at = arguments.index("--allow")
        allow = arguments[at + 1]
        del arguments[at:at + 2]
    root = os.path.abspath(arguments[0] if arguments else os.path.join(os.path.dirname(__file__), ".."))
    allow = allow or os.path.join(root, "scripts", "castAllowList.txt")

    faults = []
    entries = read_allow_list(allow, faults)
    used = set()
    for relpath in source_files(root):
        for line, cast, target in casts(os.path.join(root, relpath)):
            if relpath in entries:
                used.add(relpath)
            else:
                faults.append(f"{relpath}:{line}: {cast} to {target}: hand the service in as a typed "
                              f"reference, or allow-list the file with its reason")
    for entry in entries:
        if not os.path.exists(os.path.join(root, entry)):
            faults.append(f"{allow}: '{entry}' names nothing")
        elif entry not in used:
            faults.append(f"{allow}: '{entry}' holds no cast to a concrete class any more")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
