#!/usr/bin/python3
"""The build's picture of the library graph: it is made, is an SVG picture,
shows every library the top CMakeLists.txt links, with arrows enough to
connect them, and is not older than that file.
Usage: checkLibraryGraph.py <picture> <source folder>"""
import os
import re
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"


def main(picture, source):
    top = os.path.join(source, "CMakeLists.txt")
    if not os.path.isfile(picture):
        print(f"{picture}: not made (build the target libraryGraph; it needs Graphviz)")
        return 1
    with open(top, encoding="utf-8") as f:
        cmake = f.read()
    # The libraries are the first arguments of the top file's link lines.
    libraries = set(re.findall(r"^target_link_libraries\(\s*(kv_\w+)", cmake, re.M))
    if len(libraries) < 20:
        print(f"{top}: only {len(libraries)} libraries found; the check no longer reads the file right")
        return 1

    root = ET.parse(picture).getroot()
    if root.tag != SVG + "svg":
        print(f"{picture}: not an SVG picture (root {root.tag})")
        return 1
    texts = {t.text.strip() for t in root.iter(SVG + "text") if t.text}
    faults = [f"{picture}: no node for {lib}" for lib in sorted(libraries - texts)]
    edges = sum(1 for g in root.iter(SVG + "g") if g.get("class") == "edge")
    if edges < len(libraries) - 1:
        faults.append(f"{picture}: {edges} arrows for {len(libraries)} libraries; the graph is not connected")
    if os.path.getmtime(picture) < os.path.getmtime(top):
        faults.append(f"{picture}: older than {top}; the build did not draw it again")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
