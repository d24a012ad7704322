#!/usr/bin/python3
"""The copy of the library graph in docs/ is the graph the build draws: the
list of links (docs/libraryLinks.txt) line for line, and the picture
(docs/libraryGraph.svg) with the same libraries and arrows, each arrow drawn
the same way (solid, private, interface). Layout and coordinates are not
compared.
Usage: checkLibraryGraphCopy.py <build's docs folder> <docs folder>"""
import os
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
RENEW = "renew the copy: cp {built}/libraryGraph.svg {built}/libraryLinks.txt {docs}/"


def read_links(path):
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n") for line in f if line.strip()]


def picture(path):
    """(libraries, arrows): the node labels, and (from, to, dash pattern) per arrow."""
    root = ET.parse(path).getroot()
    labels = {}
    arrows = []
    for g in root.iter(SVG + "g"):
        title = g.find(SVG + "title")
        if title is None or title.text is None:
            continue
        if g.get("class") == "node":
            text = g.find(SVG + "text")
            labels[title.text] = text.text.strip() if text is not None and text.text else title.text
        elif g.get("class") == "edge":
            path_ = g.find(SVG + "path")
            dashes = path_.get("stroke-dasharray", "") if path_ is not None else ""
            arrows.append((*title.text.split("->", 1), dashes))
    arrows = {(labels.get(a, a), labels.get(b, b), dashes) for a, b, dashes in arrows}
    return set(labels.values()), arrows


def main(built, docs):
    faults = []
    for name in ("libraryLinks.txt", "libraryGraph.svg"):
        for folder in (built, docs):
            if not os.path.isfile(os.path.join(folder, name)):
                faults.append(f"{os.path.join(folder, name)}: missing")
    if faults:
        print("\n".join(faults))
        return 1

    made = read_links(os.path.join(built, "libraryLinks.txt"))
    kept = read_links(os.path.join(docs, "libraryLinks.txt"))
    faults += [f"link added: {line}" for line in sorted(set(made) - set(kept))]
    faults += [f"link gone: {line}" for line in sorted(set(kept) - set(made))]
    if not faults and made != kept:
        faults.append("libraryLinks.txt: the same links in another order")

    madeLibraries, madeArrows = picture(os.path.join(built, "libraryGraph.svg"))
    keptLibraries, keptArrows = picture(os.path.join(docs, "libraryGraph.svg"))
    faults += [f"picture: library added: {n}" for n in sorted(madeLibraries - keptLibraries)]
    faults += [f"picture: library gone: {n}" for n in sorted(keptLibraries - madeLibraries)]
    faults += [f"picture: arrow added: {a} -> {b} {d}".rstrip() for a, b, d in sorted(madeArrows - keptArrows)]
    faults += [f"picture: arrow gone: {a} -> {b} {d}".rstrip() for a, b, d in sorted(keptArrows - madeArrows)]
    if faults:
        print("The library graph changed and docs/ keeps the old one:")
        print("\n".join("  " + fault for fault in faults))
        print(RENEW.format(built=built, docs=docs))
        return 1
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
