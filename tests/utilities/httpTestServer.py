#!/usr/bin/python3
"""Local HTTP(S) peer for the downloader tests; listens on 127.0.0.1 only.

Prints the port it listens on as the first line of standard output, then
serves until killed.

  /data/NAME   200, body "body:NAME"
  /slow        answers only after 60 s (a server that does not answer)
  /echo        body "via=direct auth=..." (or "via=proxy" when asked as a proxy,
               i.e. with an absolute URL), auth being the decoded
               Proxy-Authorization credentials or "none"
  /log         every other path asked for so far, one a line
  /tiles/REST  with --tiles DIR: the file DIR/REST (the query ignored), 404
               when there is none (a tile server over a z/x/y tree)
  /html/REST   200 with an HTML page (an error page delivered as success)

  anything else  with --files DIR: the file DIR + the path without its query
               + ".json" (read when asked, so a test may change it), else 404

With --tls DIR it serves HTTPS with a self-signed certificate made in DIR.
It ends by itself when its standard input closes (the test is gone) and after
10 minutes at most.
"""
import argparse
import base64
import http.server
import os
import ssl
import subprocess
import sys
import threading
import time

seen = []
seen_lock = threading.Lock()
tiles_dir = None
files = None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, body, content_type="text/plain"):
        data = body if isinstance(body, bytes) else body.encode()
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def reply_file(self, rest):
        name = os.path.normpath(os.path.join(tiles_dir, rest.split("?", 1)[0]))
        if not name.startswith(os.path.abspath(tiles_dir) + os.sep) or not os.path.isfile(name):
            self.send_error(404)
            return
        with open(name, "rb") as f:
            self.reply(f.read(), "application/octet-stream")

    def do_GET(self):
        path = self.path
        via = "direct"
        if path.startswith("http://"):
            via = "proxy"
            path = "/" + path.split("/", 3)[3] if path.count("/") >= 3 else "/"
        if path != "/log":
            with seen_lock:
                seen.append(path)
        if path.startswith("/data/"):
            self.reply("body:" + path[len("/data/"):])
        elif path == "/slow":
            time.sleep(60)
            self.reply("late")
        elif path == "/echo":
            auth = self.headers.get("Proxy-Authorization")
            if auth and auth.startswith("Basic "):
                auth = base64.b64decode(auth[6:]).decode("utf-8", "replace")
            self.reply("via=%s auth=%s" % (via, auth if auth else "none"))
        elif path == "/log":
            with seen_lock:
                self.reply("\n".join(seen))
        elif path.startswith("/tiles/") and tiles_dir:
            self.reply_file(path[len("/tiles/"):])
        elif path.startswith("/html/"):
            self.reply("<html><body><h1>Service unavailable</h1></body></html>", "text/html")
        elif files and os.path.isfile(files + path.split("?", 1)[0] + ".json"):
            with open(files + path.split("?", 1)[0] + ".json", encoding="utf-8") as f:
                self.reply(f.read())
        else:
            self.send_error(404)


def leave_with_parent():
    try:
        while sys.stdin.buffer.read(1):
            pass
    finally:
        os._exit(0)


def main():
    global tiles_dir, files
    parser = argparse.ArgumentParser()
    parser.add_argument("--tls", metavar="DIR")
    parser.add_argument("--tiles", metavar="DIR")
    parser.add_argument("--files", metavar="DIR")
    args = parser.parse_args()
    if args.tiles:
        tiles_dir = os.path.abspath(args.tiles)
    if args.files:
        files = args.files
    threading.Thread(target=leave_with_parent, daemon=True).start()
    limit = threading.Timer(600, lambda: os._exit(0))
    limit.daemon = True
    limit.start()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.tls:
        folder = args.tls
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
             "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
             "-keyout", folder + "/key.pem", "-out", folder + "/cert.pem"],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(folder + "/cert.pem", folder + "/key.pem")
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
