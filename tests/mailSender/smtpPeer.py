#!/usr/bin/python3
"""SMTP test peer on 127.0.0.1 (aiosmtpd).

Modes: "starttls" (STARTTLS and AUTH required), "implicit" (TLS from the
first byte, AUTH required). Prints its port on the first line. Every DATA is
written as <out>/msg-<n>.eml and (unless --raw-only) parsed with the email package into
<out>/msg-<n>.json (envelope, headers, parts with their decoded bytes in
hex, and the defects Python's strict parser finds). Leaves when its standard
input closes.
"""
import argparse
import asyncio
import json
import logging
import os
import ssl
import sys
import threading
import warnings
from email import policy
from email.header import decode_header, make_header
from email.parser import BytesParser
from email.utils import parsedate_to_datetime

from aiosmtpd.smtp import SMTP, AuthResult


def decoded(text):
    return str(make_header(decode_header(text))) if text is not None else None


def describe(raw, envelope_from, envelope_to):
    msg = BytesParser(policy=policy.compat32).parsebytes(raw)
    headers = [[name, decoded(value)] for name, value in msg.items()]
    parts = []
    for part in msg.walk():
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True) or b""
        parts.append({
            "contentType": part.get_content_type(),
            "charset": part.get_content_charset(),
            "encoding": part.get("Content-Transfer-Encoding"),
            "fileName": decoded(part.get_filename()),
            "disposition": part.get("Content-Disposition"),
            "hex": payload.hex(),
        })
    # The origination date as the email package reads it: seconds since the
    # epoch, and whether it named its UTC offset; null when it does not parse.
    date_epoch = None
    date_has_offset = False
    if msg.get("Date") is not None:
        try:
            when = parsedate_to_datetime(str(msg.get("Date")))
            date_has_offset = when.tzinfo is not None
            date_epoch = when.timestamp()
        except (TypeError, ValueError, IndexError):
            pass
    # What the email package's modern parser finds wrong, in the message, its
    # parts and their headers; and the attachment names as it reads them.
    strict = BytesParser(policy=policy.default).parsebytes(raw)
    defects = []
    strict_names = []
    for part in strict.walk():
        defects += [type(d).__name__ + ": " + str(d) for d in part.defects]
        for name, value in part.items():
            defects += [name + ": " + type(d).__name__ + ": " + str(d) for d in getattr(value, "defects", ())]
        if not part.is_multipart() and part.get_filename() is not None:
            strict_names.append(part.get_filename())
    return {"from": envelope_from, "to": envelope_to, "headers": headers, "parts": parts,
            "rawSize": len(raw), "dateEpoch": date_epoch, "dateHasOffset": date_has_offset,
            "defects": defects, "strictFileNames": strict_names}


class handler:
    def __init__(self, out, refuse_rcpt, raw_only, accept_first=0, unknown=(), drop_data=0, unknown_times=0):
        self.out = out
        self.drop_data = drop_data
        self.unknown = set(unknown)
        self.unknown_times = unknown_times
        self.unknown_refused = 0
        self.raw_only = raw_only
        self.count = 0
        self.refuse_rcpt = refuse_rcpt
        self.accept_first = accept_first

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address in self.unknown and (self.unknown_times == 0 or self.unknown_refused < self.unknown_times):
            self.unknown_refused += 1
            return "550 5.1.1 No such user here"
        if self.accept_first > 0:
            self.accept_first -= 1
        elif self.refuse_rcpt > 0:
            self.refuse_rcpt -= 1
            return "450 mailbox busy, try later"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.drop_data != 0:
            # The connection goes before the e-mail is taken: nobody gets it.
            if self.drop_data > 0:
                self.drop_data -= 1
            server.transport.close()
            return "421 closing"
        raw = envelope.original_content or envelope.content
        n = self.count
        self.count += 1
        base = os.path.join(self.out, "msg-%d" % n)
        with open(base + ".eml", "wb") as f:
            f.write(raw)
        if self.raw_only:
            return "250 OK"
        summary = describe(raw, envelope.mail_from, list(envelope.rcpt_tos))
        with open(base + ".json.tmp", "w") as f:
            json.dump(summary, f)
        os.rename(base + ".json.tmp", base + ".json")
        return "250 OK"


def main():
    # aiosmtpd's own notices (deprecations, AUTH over implicit TLS) are no news here.
    warnings.simplefilter("ignore")
    logging.disable(logging.CRITICAL)
    p = argparse.ArgumentParser()
    p.add_argument("--mode", choices=["starttls", "implicit"], required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--login", default="station")
    p.add_argument("--password", default="secret")
    p.add_argument("--refuse-rcpt", type=int, default=0, help="refuse this many RCPT commands first")
    p.add_argument("--refuse-after", type=int, default=0, help="accept this many RCPT commands before refusing")
    p.add_argument("--raw-only", action="store_true", help="keep the raw messages only (benchmark)")
    p.add_argument("--unknown", action="append", default=[], help="a recipient refused as unknown (550)")
    p.add_argument("--unknown-times", type=int, default=0,
                   help="refuse the unknown recipients this many times in all, then take them (0: always)")
    p.add_argument("--drop-data", type=int, nargs="?", const=-1, default=0,
                   help="close the connection in this many DATA commands first, taking no e-mail (alone: in every one)")
    a = p.parse_args()

    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(a.cert, a.key)

    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = auth_data.login == a.login.encode() and auth_data.password == a.password.encode()
        # Not handled: the server itself answers 535 to a refused login.
        return AuthResult(success=ok, handled=False)

    h = handler(a.out, a.refuse_rcpt, a.raw_only, a.refuse_after, a.unknown, a.drop_data, a.unknown_times)

    def factory():
        if a.mode == "starttls":
            return SMTP(h, tls_context=context, require_starttls=True, authenticator=authenticate,
                        auth_required=True, auth_require_tls=True, hostname="localhost")
        return SMTP(h, authenticator=authenticate, auth_required=True, auth_require_tls=False,
                    hostname="localhost")

    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(loop.create_server(
        factory, host="127.0.0.1", port=0, ssl=context if a.mode == "implicit" else None))
    print(server.sockets[0].getsockname()[1], flush=True)

    def watch_stdin():
        sys.stdin.read()
        loop.call_soon_threadsafe(loop.stop)

    threading.Thread(target=watch_stdin, daemon=True).start()
    try:
        loop.run_forever()
    finally:
        server.close()


if __name__ == "__main__":
    main()
