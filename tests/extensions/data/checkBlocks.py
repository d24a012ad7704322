#!/usr/bin/python3
"""Reads the blocks the test extension dumped and checks every field's offset
against the boundary's tables, with ctypes structures packed to one byte.

    checkBlocks.py <dump file> <channel> <frequency> <signal level or nan>

Prints one line per fault and exits 1 when there is one."""
import ctypes
import math
import sys


class InitIn(ctypes.LittleEndianStructure):
    _pack_ = 1
    _fields_ = [("size", ctypes.c_uint32), ("reserved", ctypes.c_uint32),
                ("ctx", ctypes.c_uint64), ("getMethod", ctypes.c_uint64)]


class InitOut(ctypes.LittleEndianStructure):
    _pack_ = 1
    _fields_ = [("size", ctypes.c_uint32), ("reserved", ctypes.c_uint32), ("info", ctypes.c_uint64),
                ("abilities", ctypes.c_uint32), ("entry", ctypes.c_uint64)]


class TableInfo(ctypes.LittleEndianStructure):
    _pack_ = 1
    _fields_ = [("size", ctypes.c_uint64), ("records", ctypes.c_uint64), ("columns", ctypes.c_uint64),
                ("recordSize", ctypes.c_uint64), ("recordCount", ctypes.c_uint64)]


class Column(ctypes.LittleEndianStructure):
    _pack_ = 1
    _fields_ = [("size", ctypes.c_uint64), ("next", ctypes.c_uint64), ("name", ctypes.c_char * 31),
                ("type", ctypes.c_uint8), ("valueSize", ctypes.c_uint64), ("valueOffset", ctypes.c_uint64),
                ("validOffset", ctypes.c_uint64)]


class DataInput(ctypes.LittleEndianStructure):
    _pack_ = 1
    _fields_ = [("size", ctypes.c_uint64), ("modeFlag", ctypes.c_uint32), ("channel", ctypes.c_int32),
                ("frequency", ctypes.c_int32), ("signalLevel", ctypes.c_double), ("table", ctypes.c_uint64),
                ("status", ctypes.c_uint8)]


LAYOUT = {
    InitIn: (24, {"size": 0, "reserved": 4, "ctx": 8, "getMethod": 16}),
    InitOut: (28, {"size": 0, "reserved": 4, "info": 8, "abilities": 16, "entry": 20}),
    TableInfo: (40, {"size": 0, "records": 8, "columns": 16, "recordSize": 24, "recordCount": 32}),
    Column: (72, {"size": 0, "next": 8, "name": 16, "type": 47, "valueSize": 48, "valueOffset": 56,
                  "validOffset": 64}),
    DataInput: (37, {"size": 0, "modeFlag": 8, "channel": 12, "frequency": 16, "signalLevel": 20,
                     "table": 28, "status": 36}),
}

faults = []


def check(condition, text):
    if not condition:
        faults.append(text)


def blocks(path, tag, kind):
    out = []
    for line in open(path):
        parts = line.split()
        if len(parts) == 2 and parts[0] == tag:
            data = bytes.fromhex(parts[1])
            check(len(data) == ctypes.sizeof(kind), "%s: %d bytes" % (tag, len(data)))
            out.append(kind.from_buffer_copy(data))
    check(out, "no %s block" % tag)
    return out


def main():
    path, channel, frequency, level = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
    for kind, (size, offsets) in LAYOUT.items():
        check(ctypes.sizeof(kind) == size, "%s size" % kind.__name__)
        for name, offset in offsets.items():
            check(getattr(kind, name).offset == offset, "%s.%s offset" % (kind.__name__, name))

    for block in blocks(path, "in", InitIn):
        check(block.size == 24 and block.reserved == 0 and block.ctx and block.getMethod, "in block")
    for block in blocks(path, "outBefore", InitOut):
        check(block.size == 28 and block.reserved == 0 and not block.info and block.abilities == 0
              and not block.entry, "out block before the call")
    for block in blocks(path, "out", InitOut):
        check(block.info and block.abilities == 1 and block.entry, "out block after the call")
    infos = blocks(path, "info", TableInfo)
    for info in infos:
        check(info.size == 40 and info.recordSize == 872 and info.columns
              and (info.records or info.recordCount == 0), "table info")
    columns = blocks(path, "column", Column)
    if infos and columns:
        for i, column in enumerate(columns):
            check(column.size == 72, "column %d size" % i)
            expected = infos[0].columns + 72 * (i + 1) if i + 1 < len(columns) else 0
            check(column.next == expected, "column %d next" % i)
            check(column.type in (0, 2, 3, 4), "column %d type" % i)
            check(column.valueOffset + column.valueSize <= 872 and column.validOffset < 872, "column %d" % i)
        tmp = [c for c in columns if c.name == b"tmp"]
        check(len(tmp) == 1 and tmp[0].type == 2 and tmp[0].valueSize == 8 and tmp[0].validOffset,
              "the temperature column")
    for block in blocks(path, "input", DataInput):
        check(block.size == 37 and block.channel == channel and block.frequency == frequency
              and block.status == 0 and block.table, "data input block")
        check(math.isnan(block.signalLevel) if math.isnan(level) else block.signalLevel == level,
              "signal level %r" % block.signalLevel)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
