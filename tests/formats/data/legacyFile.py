#!/usr/bin/python3
"""Writes version-17 legacy data files for the import tests.

    legacyFile.py <folder>

Files (the same sounding unless said otherwise):
  plain.zmdf      uncompressed
  packed.zmdf     compressed (zlib behind the header and the body size)
  short25.zmdf    compressed, header length 25
  cut.zmdf        compressed, the zlib stream cut short
  corrupt.zmdf    compressed, bytes of the zlib stream changed
  badpoint.zmdf   a special point with a property named "i"
  records20001.zmdf  a header asking for 20001 records
  c4m.zmdf / c4m1.zmdf   compressed parts of exactly 4 MiB and 4 MiB + 1
  u8m.zmdf / u8m1.zmdf   bodies of exactly 8 MiB and 8 MiB + 1
"""
import math
import os
import struct
import sys
import zlib


def rec(code, data):
    return struct.pack("<BH", code, len(data)) + data


def text(s):
    return rec(7, s.encode("utf-16-le"))


def word(v):
    return b"\x03\x02\x00" + struct.pack("<h", v)


def u32(v):
    return rec(2, struct.pack("<I", v))


def i32(v):
    return rec(4, struct.pack("<i", v))


def d(v):
    return struct.pack("<d", v)


HEIGHTS = [5, 3, 4, 6, 9, 7, 8]
DIRECTIONS = [350, 10, 20, 30, 40, 50, 60]  # degrees


def body(point_property="id"):
    attributes = [
        ("ZND:SN", rec(7, "A123".encode("utf-16-le"))),
        ("#ST:DESCRIPT", rec(7, "Old Station".encode("utf-16-le"))),
        ("$note", rec(7, "written by the fixture".encode("utf-16-le"))),
        ("", rec(9, d(1.0))),
        ("SONDE:TYPE", rec(7, "X".encode("utf-16-le"))),
        ("Station:WindDirection", rec(10, d(1.5707963267948966))),
        ("Station:Pressure", rec(10, d(1013.2))),
        ("Station:GNDtemp", rec(10, d(12.5))),
        ("Fly:StartTime", rec(10, d(45000.75))),
        ("FLY:CNTRS", rec(4, struct.pack("<h", 3))),  # refused: size 2
        ("FLY:CNTRR", rec(4, struct.pack("<i", 2))),
        ("GMT", rec(4, struct.pack("<i", 3))),
    ]
    fields = [
        ("Sct", 9, 8), ("He", 9, 8), ("Lat", 9, 8), ("Lon", 9, 8), ("vspa", 9, 8), ("hsp", 9, 8),
        ("tmp1f", 9, 8), ("hymf", 9, 8), ("prsr", 9, 8), ("pry", 0, 1), ("prz", 0, 1), ("lsp", 9, 8),
        ("zzz", 9, 8), ("gap", 9, 0), ("Lon", 4, 4),
    ]
    records = b""
    for i, h in enumerate(HEIGHTS):
        records += d(100.0 + i) + d(h) + d(55.0) + d(37.0) + d(math.radians(DIRECTIONS[i])) + d(5.0)
        records += d(10.0 - i) + d(80.0) + d(1000.0 - i) + bytes([25]) + bytes([25]) + d(1.0) + d(2.0)
        records += struct.pack("<i", 7)
    points = b""
    # Temperature group: a marker text before "sc#", a tropopause at record 2 and
    # an automatic point past the records.
    points += text("spTemp") + text("sc#") + u32(2) + u32(2)
    points += text("id") + u32(2) + text("pt") + text("trp")
    points += text("idx") + u32(120) + text("pt") + text("aut")
    points += text("sc#") + u32(1) + u32(2)
    points += text(point_property) + u32(3) + text("pt") + text("man")
    dor = [
        ("station.lat", 4, d(55.75)),
        ("station.synindex", 2, "27612".encode("utf-16-le")),
        ("bufr.002103", 0, struct.pack("<I", 7)),
        (".info.a4", 2, " 17x".encode("utf-16-le")),
        ("glayer.ehdr.x", 2, "x".encode("utf-16-le")),
        ("glayer.q", 2, "q".encode("utf-16-le")),
    ]
    out = b""
    for name, value in attributes:
        out += text(name) + value
    for name, code, size in fields:
        out += text(name) + word(code) + word(size)
    out += records + points
    for name, code, data in dor:
        out += text(name) + i32(len(data)) + data + i32(code)
    counts = (len(attributes), len(fields), len(HEIGHTS), 1, len(dor))
    return counts, out


def header(counts, compressed=False, length=33, records=None):
    att, fields, recs, sp, dor = counts
    if records is not None:
        recs = records
    version = 17 | (0x80 if compressed else 0)
    return b"ZMDF" + struct.pack("<BIIIIIII", version, att, fields, recs, sp, length, dor, 0)


def packed(counts, data, length=33, padding=0):
    h = header(counts, True, length)
    z = zlib.compress(data, 9) + b"\0" * padding
    return h + struct.pack("<I", len(data)) + z


def write(folder, name, data):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    folder = sys.argv[1]
    counts, data = body()
    write(folder, "plain.zmdf", header(counts) + data)
    write(folder, "packed.zmdf", packed(counts, data))
    write(folder, "short25.zmdf", packed(counts, b"\0" * 8 + data, 25))
    full = packed(counts, data)
    write(folder, "cut.zmdf", full[:-20])
    broken = bytearray(full)
    for i in range(60, 70):
        broken[i] ^= 0x5A
    write(folder, "corrupt.zmdf", bytes(broken))
    bad_counts, bad = body("i")
    write(folder, "badpoint.zmdf", header(bad_counts) + bad)
    write(folder, "records20001.zmdf", header(counts, records=20001) + data)
    # The compressed part counts from the body size field's end to the end of the file.
    base = len(zlib.compress(data, 9))
    write(folder, "c4m.zmdf", packed(counts, data, padding=4 * 1024 * 1024 - base))
    write(folder, "c4m1.zmdf", packed(counts, data, padding=4 * 1024 * 1024 - base + 1))
    eight = 8 * 1024 * 1024
    write(folder, "u8m.zmdf", packed(counts, data + b"\0" * (eight - len(data))))
    write(folder, "u8m1.zmdf", packed(counts, data + b"\0" * (eight + 1 - len(data))))


main()
