#!/usr/bin/python3
"""Checks that a library reaches what sits above it only through the
interfaces it declares: no C or C++ source under the library's folder names
the concrete classes the table below keeps out of it, in code, an include or
a forward declaration alike (a name that only starts like one is another).

    /usr/bin/python3 scripts/checkSeams.py [project root]

Prints one line per file line that names such a class and exits 1 when there
is one; exits 0 silently otherwise.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checkHexLiterals import source_files  # noqa: E402

# (folder, classes its sources must not name, the road they take instead)
SEAMS = [
    ("reports", ["MeteoSessionController", "kvApplication"],
     "the reports see sessions as events::eventSession, soundingSource and a title, and the application "
     "as the reportsAppServices_t the program entry builds"),
]


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    faults = []
    for folder, names, road in SEAMS:
        pattern = re.compile(r"\b(" + "|".join(map(re.escape, names)) + r")\b")
        base = os.path.join(root, folder)
        if not os.path.isdir(base):
            continue
        for path in source_files(base):
            with open(os.path.join(base, path), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    for name in sorted(set(pattern.findall(line))):
                        faults.append(f"{folder}/{path}:{number}: names {name} ({road})")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
