#!/usr/bin/env python3
"""Serves the game's site on 127.0.0.1 with the MIME types a browser needs for WebAssembly, a
file's Brotli or gzip copy (FILE.br, FILE.gz beside it) to a browser that accepts it, and the
validators that let a second visit download nothing that did not change (ETag, If-None-Match)."""

import argparse
import email.utils
import hashlib
import http.server
import os
import re
import sys

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".json": "application/json",
    ".webmanifest": "application/manifest+json",
    ".png": "image/png",
    ".jpg": "image/jpeg",
    ".txt": "text/plain; charset=utf-8",
    "": "text/plain; charset=utf-8",
}
# Copies beside a file, best first, by the name a browser gives them in Accept-Encoding.
ENCODINGS = (("br", ".br"), ("gzip", ".gz"))
# A name with its content's hash in it (memory-game.3f2a9c1d.wasm) never changes its content.
HASHED_NAME = re.compile(r"\.[0-9a-f]{8,}\.[A-Za-z0-9]+$")


def accepted(header):
    """The encodings a request accepts (those it does not refuse with q=0)."""
    names = set()
    for part in header.split(","):
        fields = [f.strip() for f in part.split(";")]
        if not fields[0]:
            continue
        refused = any(re.fullmatch(r"q=0(\.0*)?", f) for f in fields[1:])
        if not refused:
            names.add(fields[0].lower())
    return names


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = TYPES
    quiet = False

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            if not self.path.split("?", 1)[0].endswith("/"):
                return super().send_head()  # the redirect to the folder's address
            path = os.path.join(path, "index.html")
        if not os.path.isfile(path):
            return super().send_head()
        encoding, chosen = None, path
        # Compressed copies are offered only for files that have them, and then say so in Vary:
        # a cache between must not give a gzip body to a browser that asked for none.
        has_copies = any(os.path.isfile(path + suffix) for _, suffix in ENCODINGS)
        wanted = accepted(self.headers.get("Accept-Encoding", ""))
        for name, suffix in ENCODINGS:
            if name in wanted and os.path.isfile(path + suffix):
                encoding, chosen = name, path + suffix
                break
        try:
            body = open(chosen, "rb")
        except OSError:
            self.send_error(404, "File not found")
            return None
        stat = os.fstat(body.fileno())
        tag = hashlib.sha1(f"{stat.st_size}:{stat.st_mtime_ns}:{encoding}".encode()).hexdigest()[:20]
        etag = f'"{tag}"'
        matches = [t.strip() for t in self.headers.get("If-None-Match", "").split(",")]
        status = 304 if etag in matches or "*" in matches else 200
        self.send_response(status)
        self.send_header("ETag", etag)
        self.send_header("Last-Modified", email.utils.formatdate(stat.st_mtime, usegmt=True))
        if has_copies:
            self.send_header("Vary", "Accept-Encoding")
        if os.path.basename(path) == "probe":
            # The connectivity probe asks the network each time; no cache may answer it.
            self.send_header("Cache-Control", "no-store")
        elif HASHED_NAME.search(os.path.basename(path)):
            self.send_header("Cache-Control", "public, max-age=31536000, immutable")
        else:
            # Kept, but asked again each visit: a new build must reach the page at once, and an
            # unchanged file costs only its 304.
            self.send_header("Cache-Control", "no-cache")
        if status == 304:
            body.close()
            self.end_headers()
            return None
        self.send_header("Content-Type", self.guess_type(path))
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Content-Length", str(stat.st_size))
        self.end_headers()
        return body

    def end_headers(self):
        if not any(h.lower().startswith(b"cache-control:") for h in getattr(self, "_headers_buffer", [])):
            self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def do_GET(self):
        try:
            super().do_GET()
        except (BrokenPipeError, ConnectionResetError):
            pass  # the browser went away (a closed tab, a test that ended) mid-answer

    def log_message(self, format, *args):
        if not self.quiet:
            super().log_message(format, *args)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port", type=int, default=8080, help="0 picks a free port")
    parser.add_argument("--dir", required=True, help="the site's folder")
    parser.add_argument("--quiet", action="store_true", help="no line for each request")
    options = parser.parse_args()
    if not os.path.isfile(os.path.join(options.dir, "index.html")):
        print(f"serve.py: no index.html in {options.dir}: build the web target first", file=sys.stderr)
        return 1
    Handler.quiet = options.quiet

    def handler(*args, **kwargs):
        return Handler(*args, directory=options.dir, **kwargs)

    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", options.port), handler)
    except OSError as error:
        print(f"serve.py: cannot listen on 127.0.0.1:{options.port}: {error.strerror}", file=sys.stderr)
        return 1
    print(f"Serving the game at http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
