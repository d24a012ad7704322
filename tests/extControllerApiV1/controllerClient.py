#!/usr/bin/python3
"""A controller on the station's serial line, for the controller API tests.

It owns a pseudo-terminal pair and prints "slave <path>" first; the station
opens the slave as its serial device. Then it takes one JSON command a line on
standard input and answers one JSON line on standard output:

  {"send": [code, field...], "expect": [code, field...]}
      writes the request frame, reads the next frame from the line and
      compares it byte for byte with the expected frame:
      {"same": bool, "got": hex, "want": hex}
  {"send": [code, field...]}          writes the request only: {"sent": true}
  {"raw": hex}                        writes the bytes as they are: {"sent": true}
  {"read": true}                      the next frame: {"got": hex}
  {"speed": true}                     the line's baud rate: {"speed": n}

A field is [type, value] with type u8, u16, u32, i32, str8 or str16; a text
value is given as hex of its bytes. The frames are built here from the wire
format's own description: magic FF 55 55 FA, CRC-16/MODBUS over command,
length and payload, command code and total length, all little-endian.
It leaves when its standard input closes.
"""
import json
import os
import select
import struct
import sys
import termios
import time
import tty

import crcmod.predefined

crc16 = crcmod.predefined.mkCrcFun("modbus")
MAGIC = b"\xff\x55\x55\xfa"
READ_LIMIT_S = 20


def field_bytes(kind, value):
    if kind == "u8":
        return struct.pack("<B", value)
    if kind == "u16":
        return struct.pack("<H", value)
    if kind == "u32":
        return struct.pack("<I", value)
    if kind == "i32":
        return struct.pack("<i", value)
    text = bytes.fromhex(value)
    if kind == "str8":
        return struct.pack("<B", len(text)) + text
    if kind == "str16":
        return struct.pack("<H", len(text)) + text
    raise ValueError(kind)


def frame(spec):
    code = spec[0]
    payload = b"".join(field_bytes(k, v) for k, v in spec[1:])
    tail = struct.pack("<HH", code, len(payload) + 10) + payload
    return MAGIC + struct.pack("<H", crc16(tail)) + tail


class line:
    def __init__(self):
        self.master, slave = os.openpty()
        self.path = os.ttyname(slave)
        tty.setraw(self.master)
        # The station opens the slave itself; ours would keep it open for ever.
        self.keeper = slave
        self.buffer = b""

    def write(self, data):
        os.write(self.master, data)

    def next_frame(self):
        end = time.monotonic() + READ_LIMIT_S
        while True:
            start = self.buffer.find(MAGIC)
            if start >= 0 and len(self.buffer) >= start + 10:
                (length,) = struct.unpack_from("<H", self.buffer, start + 8)
                if len(self.buffer) >= start + length:
                    got = self.buffer[start:start + length]
                    self.buffer = self.buffer[start + length:]
                    return got
            left = end - time.monotonic()
            if left <= 0:
                return b""
            ready, _, _ = select.select([self.master], [], [], min(left, 0.2))
            if ready:
                try:
                    self.buffer += os.read(self.master, 4096)
                except OSError:
                    time.sleep(0.01)

    def speed(self):
        attributes = termios.tcgetattr(self.master)
        code = attributes[5]
        for name in dir(termios):
            if name.startswith("B") and name[1:].isdigit() and getattr(termios, name) == code:
                return int(name[1:])
        return -1


def main():
    port = line()
    print("slave " + port.path, flush=True)
    for text in sys.stdin:
        text = text.strip()
        if not text:
            continue
        command = json.loads(text)
        if "raw" in command:
            port.write(bytes.fromhex(command["raw"]))
            answer = {"sent": True}
        elif "speed" in command:
            answer = {"speed": port.speed()}
        elif "read" in command:
            answer = {"got": port.next_frame().hex()}
        else:
            port.write(frame(command["send"]))
            if "expect" in command:
                want = frame(command["expect"])
                got = port.next_frame()
                answer = {"same": got == want, "got": got.hex(), "want": want.hex()}
            else:
                answer = {"sent": True}
        print(json.dumps(answer), flush=True)


if __name__ == "__main__":
    main()
