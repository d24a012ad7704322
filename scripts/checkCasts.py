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
from checkHexLiterals import blank_non_code, run_check  # noqa: E402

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
    return run_check(argv, "castAllowList.txt",
                     lambda path: ((line, f"{cast} to {target}") for line, cast, target in casts(path)),
                     "hand the service in as a typed reference, or allow-list the file with its reason",
                     "holds no cast to a concrete class any more")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
