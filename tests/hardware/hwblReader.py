#!/usr/bin/python3
"""Reads a hardware log on its own: prints "records R components C data D"
and exits 0 when every record chains on, the run id record comes first and
every data record's component was declared before it; else prints why, exits 1."""
import struct, sys, zlib

def fail(why):
    print(why)
    sys.exit(1)

data = open(sys.argv[1], "rb").read()
pos, records, components, datas = 0, 0, [], 0
while pos < len(data):
    if len(data) - pos < 36:
        fail("cut header at %d" % pos)
    magic, hsize, _, offset, stored, raw, flags, rtype = struct.unpack_from("<IIQQIIHH", data, pos)
    if magic != 0x0F34FAFA or hsize != 36 or offset != pos or pos + 36 + stored > len(data):
        fail("bad header at %d" % pos)
    body = data[pos + 36:pos + 36 + stored]
    if flags & 1:
        body = zlib.decompress(body)
    if len(body) != raw or flags & ~1:
        fail("bad body at %d" % pos)
    if rtype == 2:
        fields, at = [], 0
        for _ in range(4):
            (n,) = struct.unpack_from("<H", body, at)
            fields.append(body[at + 2:at + 2 + n].decode())
            at += 2 + n
        (index,) = struct.unpack_from("<i", body, at)
        if index != len(components) or at + 4 != len(body):
            fail("component record %d numbered %d" % (len(components), index))
        components.append(fields[:2])
    elif rtype == 1:
        index, kind = struct.unpack_from("<II", body)
        if records == 0 and (index, kind) != (0xFFFFFF, 0x151E):
            fail("first record is not the run id")
        if index == 0xFFFFFF:
            (n,) = struct.unpack_from("<H", body, 8)
            if kind != 0x151E or 10 + n != len(body):
                fail("bad run id record at %d" % pos)
        elif index >= len(components):
            fail("data record at %d before its component" % pos)
        datas += 1
    else:
        fail("unknown type %d at %d" % (rtype, pos))
    records += 1
    pos += 36 + stored
print("records %d components %d data %d" % (records, len(components), datas))
