#!/usr/bin/python3
"""Checks that no C or C++ source writes a hexadecimal literal of three or more
digits outside the files the allow-list names.

Flag words have named constants in one header each; a bare 0x1E000 elsewhere
restates some of them and silently goes stale when a bit moves. Byte-level
code (checksums, wire formats, magic numbers, masks) writes such literals
for good reasons: the allow-list names those files, or whole folders (an entry
ending in '/'), each with its reason:

    utilities/md5.cpp: the digest's round constants and byte masks

Comments, string and character literals are not looked at. An entry without a
reason, an entry naming nothing, and an entry that no longer covers any
literal are faults as well, so the list stays short and true.

    /usr/bin/python3 scripts/checkHexLiterals.py [project root] [--allow list]

The list defaults to scripts/hexLiteralAllowList.txt under the root. Prints
one line per fault and exits 1 when there is one; exits 0 silently otherwise.
"""
import os
import re
import sys

SOURCE_EXTENSIONS = (".h", ".hpp", ".cpp", ".c")
MIN_DIGITS = 3
HEX_LITERAL = re.compile(r"(?<![\w.])0[xX]([0-9a-fA-F](?:'?[0-9a-fA-F])*)")


def blank_non_code(text):
    """The text with comments, string and character literals turned into
    spaces (line breaks kept, so line numbers stay)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c == "R" and i + 1 < n and text[i + 1] == '"' and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")
                                                                  or text[i - 1] in "uUL8"):
            match = re.match(r'R"([^ ()\\\t\n]{0,16})\(', text[i:])
            if not match:
                out.append(c)
                i += 1
                continue
            closing = ")" + match.group(1) + '"'
            end = text.find(closing, i + match.end())
            end = n if end < 0 else end + len(closing)
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c in "\"'":
            # A quote right after a digit or letter of a number is a digit separator (0x1E'000).
            if c == "'" and i > 0 and (text[i - 1].isalnum()) and i + 1 < n and text[i + 1].isalnum():
                out.append(c)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            end = min(j + 1, n)
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        else:
            out.append(c)
            i += 1
    return "".join(out)


def literals(path):
    """(line, literal) of every long hex literal in the file's code."""
    with open(path, encoding="utf-8", errors="replace") as f:
        code = blank_non_code(f.read())
    for match in HEX_LITERAL.finditer(code):
        if len(match.group(1).replace("'", "")) >= MIN_DIGITS:
            yield code.count("\n", 0, match.start()) + 1, match.group(0)


def source_files(root):
    for folder, dirs, files in os.walk(root):
        # Build trees and hidden folders are not the project's sources.
        dirs[:] = sorted(d for d in dirs if not d.startswith(".") and not d.startswith("build")
                         and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt")))
        for name in sorted(files):
            if name.endswith(SOURCE_EXTENSIONS):
                yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def read_allow_list(path, faults):
    """{entry: reason}; faults gets the entries without a reason."""
    entries = {}
    if not os.path.exists(path):
        return entries
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            entry, _, reason = line.partition(":")
            entry, reason = entry.strip(), reason.strip()
            if not reason:
                faults.append(f"{path}:{number}: '{entry}' has no reason")
                continue
            if entry in entries:
                faults.append(f"{path}:{number}: '{entry}' is listed twice")
            entries[entry] = reason
    return entries


def covering(entries, relpath):
    for entry in entries:
        if relpath == entry or (entry.endswith("/") and relpath.startswith(entry)):
            return entry
    return None


def root_and_allow_list(argv, default_list):
    """The project root and the allow-list a source check's command line names:
    [project root] [--allow list], the list defaulting to scripts/<default_list>
    under the root."""
    arguments = list(argv[1:])
    allow = None
    if "--allow" in arguments:
        at = arguments.index("--allow")
        allow = arguments[at + 1]
        del arguments[at:at + 2]
    root = os.path.abspath(arguments[0] if arguments else os.path.join(os.path.dirname(__file__), ".."))
    return root, allow or os.path.join(root, "scripts", default_list)


def run_check(argv, default_list, findings, advice, stale):
    """The allow-list check both source checks share: every finding (line, text)
    of a file no entry covers is a fault, and so is an entry that names nothing
    or covers no finding any more."""
    root, allow = root_and_allow_list(argv, default_list)
    faults = []
    entries = read_allow_list(allow, faults)
    used = set()
    for relpath in source_files(root):
        for line, text in findings(os.path.join(root, relpath)):
            entry = covering(entries, relpath)
            if entry:
                used.add(entry)
            else:
                faults.append(f"{relpath}:{line}: {text}: {advice}")
    for entry in entries:
        if not os.path.exists(os.path.join(root, entry)):
            faults.append(f"{allow}: '{entry}' names nothing")
        elif entry not in used:
            faults.append(f"{allow}: '{entry}' {stale}")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


def main(argv):
    return run_check(argv, "hexLiteralAllowList.txt", literals,
                     "name the constant (flag words: their header) or allow-list the file with its reason",
                     "holds no long hex literal any more")


if __name__ == "__main__":
    sys.exit(main(sys.argv))
