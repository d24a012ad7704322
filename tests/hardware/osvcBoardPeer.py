#!/usr/bin/python3
"""A stand-in for the base-station tuner board on loopback, for the tests.

It speaks the osvc frames over UDP: answers the handshake (3 gives 4, 1 gives
2) and the keep-alive (28 gives 27), answers network searches on port 7719
(127.0.0.1 and 127.255.255.255) with its records, runs the pairing exchange,
streams the packets a test asks for, and streams a raw telemetry file as
type-17 frames in real time. Written from the frame and search tables alone.

Commands, one per line on standard input:
  send TYPE HEX            a frame of that type and payload to the station
  raw HEX                  these bytes as they stand (a malformed datagram)
  badcrc TYPE HEX          a frame with its checksum spoilt
  wrongport TYPE HEX       a correct frame from another port
  silence on|off           stop or resume answering keep-alives
  invalidate               a type-31 frame
  stream PATH BYTES_PER_FRAME SPEED   the file as type-17 frames, paced at
                           48000 bytes per second times SPEED, with a tuner
                           status (type 8) each second
  key HEX8                 the station key the board reports
  hashlen N                length of the pairing hash it sends
  uid HEX                  its unique id
  quit
Everything it receives on the data port is printed, one line per datagram:
  rx TYPE LENGTH HEXPAYLOAD  (after the station word and checks)
  bad SIZE                   (anything else)
and the search side prints "search PORT HEX" and "pair HEX". The first line
printed is "ready DATAPORT".
"""
import os
import select
import socket
import struct
import sys
import threading
import time

MAGIC = 0x0FAA5A47
SEARCH_MAGIC_A = 0x03301F0A
SEARCH_MAGIC_B = 0x03301F0B
# Copy of the station's fixed numbers (kept equal to the station's header).
STATION_WORD = 0x4B565354
PAIRING_MARKER1 = 0x50414952
PAIRING_MARKER2 = 0x4B45594E
ROTATION_MODULUS = 13
SEED_BYTE = 0xA5
PAIRING_CRC_START = 0x1D0F
ZERO_CRC_REPLACEMENT = 0x5A5A


def crc16_modbus(data, start=0xFFFF):
    crc = start
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc & 0xFFFF


def frame(ptype, payload):
    body = struct.pack('<IHH', MAGIC, len(payload) + 10, ptype) + payload
    return body + struct.pack('<H', crc16_modbus(body))


# ---- pairing: the board's side of the key derivation ---------------------

def rotate_right_bits(block, bits):
    n = int.from_bytes(bytes(block), 'big')
    for _ in range(bits):
        n = (n >> 1) | ((n & 1) << 127)
    return list(n.to_bytes(16, 'big'))


def rotate_left_bytes(block, count):
    for _ in range(count):
        block = block[1:] + block[:1]
    return block


def digest(x):
    top = SEED_BYTE
    allx = 0
    for i, b in enumerate(x):
        if i % 2:
            top ^= b
        allx ^= b
    crc = crc16_modbus(bytes(x), PAIRING_CRC_START)
    if crc == 0:
        crc = ZERO_CRC_REPLACEMENT
    return (top << 24) | (allx << 16) | crc


def working_block(hash_tail, uid, uptime, key, challenge):
    w = list(hash_tail)
    for i, u in enumerate(uid):
        w = rotate_right_bits(w, (i + uptime + u) % ROTATION_MODULUS)
        shifted = key >> i if i < 32 else 0
        w = rotate_left_bytes(w, (u + shifted) % ROTATION_MODULUS)
        w = rotate_right_bits(w, (challenge[i % 16] + challenge[(i + 7) % 16]) % ROTATION_MODULUS)
        w[i % 16] ^= u
    return w


def solve_block(target, rnd):
    """Sixteen bytes whose digest is target: the digest is affine over GF(2)
    in the bytes, so the last eight are found by elimination."""
    free = 64
    # CRC-16/MODBUS keeps the parity of the bytes, so half of all values are
    # no digest: for such a key the board cannot answer right.
    for _ in range(8):
        head = list(rnd(8))

        def d(tail_bits):
            return digest(head + list(tail_bits.to_bytes(8, 'little')))
        base = d(0)
        cols = [d(1 << k) ^ base for k in range(free)]
        rows = []
        for bit in range(32):
            mask = 0
            for k in range(free):
                if (cols[k] >> bit) & 1:
                    mask |= 1 << k
            rows.append([mask, ((target ^ base) >> bit) & 1])
        pivots = []
        r = 0
        for k in range(free):
            p = next((i for i in range(r, 32) if (rows[i][0] >> k) & 1), None)
            if p is None:
                continue
            rows[r], rows[p] = rows[p], rows[r]
            for i in range(32):
                if i != r and (rows[i][0] >> k) & 1:
                    rows[i][0] ^= rows[r][0]
                    rows[i][1] ^= rows[r][1]
            pivots.append(k)
            r += 1
        if any(rows[i][1] for i in range(r, 32)):
            continue
        x = 0
        for i, k in enumerate(pivots):
            if rows[i][1]:
                x |= 1 << k
        block = head + list(x.to_bytes(8, 'little'))
        if digest(block) == target:
            return block
    return list(rnd(16))


def pairing_hash(uid, uptime, key, challenge):
    tail = list(os.urandom(16))
    w = working_block(tail, uid, uptime, key, challenge)
    x = solve_block(key, os.urandom)
    head = [x[i] ^ w[i] for i in range(16)]
    return bytes(head + tail)


# ---- the board -----------------------------------------------------------

class board:
    def __init__(self, data_port):
        self.lock = threading.Lock()
        self.data = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.data.bind(('127.0.0.1', data_port))
        self.other = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.other.bind(('127.0.0.1', 0))
        self.station = None
        self.silent = False
        self.uid = bytes.fromhex('01AB')
        self.key = digest(list(range(16)))
        self.hash_length = 32
        self.uptime = 4242
        self.search = []
        for address in ('127.0.0.1', '127.255.255.255'):
            s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            try:
                s.bind((address, 7719))
                self.search.append(s)
            except OSError:
                s.close()
        self.out = threading.Lock()

    def say(self, text):
        with self.out:
            sys.stdout.write(text + '\n')
            sys.stdout.flush()

    def to_station(self, data, sock=None):
        if self.station:
            (sock or self.data).sendto(data, self.station)

    def handle_data(self, raw, sender):
        self.station = sender
        if len(raw) < 14 or struct.unpack_from('<I', raw, 0)[0] != STATION_WORD:
            self.say('bad %d' % len(raw))
            return
        f = raw[4:]
        magic, length, ptype = struct.unpack_from('<IHH', f, 0)
        if magic != MAGIC or length < 10 or length > len(f) or \
                crc16_modbus(f[:length - 2]) != struct.unpack_from('<H', f, length - 2)[0]:
            self.say('bad %d' % len(raw))
            return
        payload = f[8:length - 2]
        self.say('rx %d %d %s' % (ptype, len(payload), payload.hex()))
        if ptype == 3:
            self.to_station(frame(4, b''))
        elif ptype == 1:
            self.to_station(frame(2, b''))
        elif ptype == 28 and not self.silent:
            self.to_station(frame(27, struct.pack('<H', 28)))

    def answer(self, request, sender, sock):
        records = [('DevType', 8, b'ZM-OSB'), ('DevUID', 2, self.uid),
                   ('SAKey', 6, struct.pack('<I', self.key)), ('DeviceName', 8, b'OSB test board'),
                   ('DevSerial', 8, b'SN-0042'), ('DeviceMFGD', 8, b'2026-01'),
                   ('UpTime', 11, struct.pack('<Q', self.uptime))]
        magic, _ = struct.unpack_from('<II', request, 0)
        m1 = struct.unpack_from('<I', request, 44)[0]
        m2 = struct.unpack_from('<I', request, 50)[0]
        if m1 == PAIRING_MARKER1 and m2 == PAIRING_MARKER2:
            self.say('pair %s' % request.hex())
            challenge = request[8:24]
            h = pairing_hash(self.uid, self.uptime, self.key, challenge)
            records.append(('SAHash', 8, h[:self.hash_length]))
        else:
            self.say('search %d %s' % (sender[1], request.hex()))
        header = bytearray(60)
        struct.pack_into('<II', header, 0, magic, 60)
        header[58] = 1
        body = bytes([len(records)])
        for name, vtype, value in records:
            body += bytes([len(name)]) + name.encode() + bytes([vtype, len(value)]) + value
        # The answer leaves from the unicast socket, as a board's would.
        self.search[0].sendto(bytes(header) + body, sender)

    def status(self):
        """A tuner status: 403 MHz, -80 dBm, synchronised, powered on."""
        record = struct.pack('<HIBBBBBB4sff', 25, 403000000, 1, 1, 1, 1, 1, 1, b'\0' * 4, -80.0, 0.0)
        return frame(8, record + b'\0' + b't')

    def stream(self, path, per_frame, speed):
        with open(path, 'rb') as f:
            data = f.read()
        start = time.monotonic()
        sent = 0
        second = -1
        while sent < len(data):
            due = (time.monotonic() - start) * 48000.0 * speed
            while sent < len(data) and sent <= due:
                if sent // 48000 != second:
                    second = sent // 48000
                    self.to_station(self.status())
                self.to_station(frame(17, data[sent:sent + per_frame]))
                sent += per_frame
            time.sleep(0.005)
        self.say('streamed %d' % len(data))

    def command(self, line):
        parts = line.split()
        if not parts:
            return True
        c = parts[0]
        if c == 'quit':
            return False
        if c == 'send':
            self.to_station(frame(int(parts[1]), bytes.fromhex(parts[2] if len(parts) > 2 else '')))
        elif c == 'raw':
            self.to_station(bytes.fromhex(parts[1]))
        elif c == 'badcrc':
            f = bytearray(frame(int(parts[1]), bytes.fromhex(parts[2] if len(parts) > 2 else '')))
            f[8] ^= 0xFF if len(f) > 10 else 0
            f[-1] ^= 0x55
            self.to_station(bytes(f))
        elif c == 'wrongport':
            self.to_station(frame(int(parts[1]), bytes.fromhex(parts[2] if len(parts) > 2 else '')), self.other)
        elif c == 'silence':
            self.silent = parts[1] == 'on'
        elif c == 'invalidate':
            self.to_station(frame(31, b''))
        elif c == 'stream':
            threading.Thread(target=self.stream, args=(parts[1], int(parts[2]), float(parts[3])),
                             daemon=True).start()
        elif c == 'key':
            self.key = int(parts[1], 16)
        elif c == 'hashlen':
            self.hash_length = int(parts[1])
        elif c == 'uid':
            self.uid = bytes.fromhex(parts[1])
        self.say('ok %s' % c)
        return True

    def run(self):
        self.say('ready %d' % self.data.getsockname()[1])
        sockets = [self.data, sys.stdin] + self.search
        pending = ''
        while True:
            readable, _, _ = select.select(sockets, [], [], 1.0)
            for s in readable:
                if s is sys.stdin:
                    chunk = os.read(sys.stdin.fileno(), 65536).decode()
                    if not chunk:
                        return
                    pending += chunk
                    while '\n' in pending:
                        line, pending = pending.split('\n', 1)
                        if not self.command(line):
                            return
                elif s is self.data:
                    raw, sender = s.recvfrom(65536)
                    self.handle_data(raw, sender)
                else:
                    raw, sender = s.recvfrom(65536)
                    if len(raw) == 58 and struct.unpack_from('<I', raw, 0)[0] in (SEARCH_MAGIC_A, SEARCH_MAGIC_B):
                        self.answer(raw, sender, s)


if __name__ == '__main__':
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 0
    board(port).run()
