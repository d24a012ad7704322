#!/usr/bin/python3
"""Checks that no C or C++ source casts to a concrete class of the project
outside what the allow-list names.

Services are handed in as typed references; a cast to the concrete class finds
one behind the program's back and silently breaks when another implementation
is handed in. A concrete class here is every class or struct the project's
sources declare with a base (only such a class can be the target of a
downcast), and also the application (kvApplication), a meteo session
(MeteoSessionController), the decoder registry (decodersRegistry) and any
class whose name ends in Controller: the services. The casts looked at are
dynamic_cast, static_cast, qobject_cast, dynamic_pointer_cast and
static_pointer_cast (with or without std::), with or without namespace, const,
pointer or reference; a class's cast of itself (this or *this) is not a
downcast and is left alone.

The allow-list names files, or whole folders (an entry ending in '/'), each
with its reason; after the path it may name the classes (bare names, no
namespace) the entry covers:

    reports/targets/targetEMail.cpp mailSender: the step of the e-mail ...
    tests/: a test looks at the concrete object it made

An entry without classes covers every cast to a concrete class but not one to
a service, which an entry must name. Comments, string and character literals
are not looked at. An entry without a reason, an entry naming nothing, and an
entry (or a class of it) that no longer covers any cast are faults as well, so
the list stays short and true.

    /usr/bin/python3 scripts/checkCasts.py [project root] [--allow list]

The list defaults to scripts/castAllowList.txt under the root. Prints one line
per fault and exits 1 when there is one; exits 0 silently otherwise.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from checkHexLiterals import blank_non_code, read_allow_list, root_and_allow_list, source_files  # noqa: E402

SERVICE = re.compile(r"(?:kvApplication|MeteoSessionController|decodersRegistry|\w*Controller)$")
# A class or struct declared with a base clause; an enum's underlying type is no base.
DERIVED = re.compile(r"(?<!enum)(?<!enum\s)\s(?:class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?(?:[A-Z_][A-Z0-9_]*\s+)?"
                     r"(\w+)\s*(?:final\s*)?:(?!:)")
CAST = re.compile(r"(?<![\w.])(?:std\s*::\s*)?"
                  r"(dynamic_cast|static_cast|qobject_cast|dynamic_pointer_cast|static_pointer_cast)"
                  r"\s*(<)\s*(?:const\s+|volatile\s+)*(?:::\s*)?(?:\w+\s*::\s*)*(\w+)\b")
SELF = re.compile(r"\s*\(\s*\*?\s*this\s*\)")


def derived_classes(codes):
    """The names of the classes the sources declare with a base."""
    names = set()
    for code in codes.values():
        names.update(match.group(1) for match in DERIVED.finditer(" " + code))
    return names


def template_end(code, at):
    """The index just after the '>' that closes the '<' at the index."""
    depth = 0
    for i in range(at, len(code)):
        if code[i] == "<":
            depth += 1
        elif code[i] == ">":
            depth -= 1
            if depth == 0:
                return i + 1
    return len(code)


def casts(code, concrete):
    """(line, cast, target) of every cast to a concrete class or a service in the code."""
    for match in CAST.finditer(code):
        target = match.group(3)
        if target not in concrete and not SERVICE.match(target):
            continue
        if SELF.match(code, template_end(code, match.start(2))):
            continue
        yield code.count("\n", 0, match.start()) + 1, match.group(1), target


def covers(path, relpath):
    return relpath == path or (path.endswith("/") and relpath.startswith(path))


def main(argv):
    root, allow = root_and_allow_list(argv, "castAllowList.txt")
    faults = []
    entries = []  # (entry text, path, classes)
    for entry in read_allow_list(allow, faults):
        path, *classes = entry.split()
        entries.append((entry, path, classes))

    codes = {}
    for relpath in source_files(root):
        with open(os.path.join(root, relpath), encoding="utf-8", errors="replace") as f:
            codes[relpath] = blank_non_code(f.read())
    concrete = derived_classes(codes)

    used = set()  # (entry text, class or None)
    for relpath, code in codes.items():
        for line, cast, target in casts(code, concrete):
            covering = None
            for entry, path, classes in entries:
                if not covers(path, relpath):
                    continue
                if target in classes:
                    covering = (entry, target)
                    break
                if not classes and not SERVICE.match(target):
                    covering = (entry, None)
            if covering:
                used.add(covering)
            else:
                faults.append(f"{relpath}:{line}: {cast} to {target}: hand the object in as a typed reference, "
                              "or allow-list the file (and, for a service, the class) with its reason")
    for entry, path, classes in entries:
        if not os.path.exists(os.path.join(root, path)):
            faults.append(f"{allow}: '{entry}' names nothing")
            continue
        for target in classes or [None]:
            if (entry, target) not in used:
                what = f"cast to {target}" if target else "cast to a concrete class"
                faults.append(f"{allow}: '{entry}' holds no {what} any more")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
