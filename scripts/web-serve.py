#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
"""Serves the web build's folder on localhost as a web server would serve the
site: each file with its type (application/wasm for the module) and, to a
browser that accepts it, gzip-compressed (Content-Encoding: gzip), so that a
visitor downloads what the README says the page costs.

    web-serve.py FOLDER [PORT]      (default port 8000, on 127.0.0.1)

Each file is compressed once (gzip -9) and kept while it is unchanged; a
browser revalidates (ETag) rather than fetching an unchanged file again.
"""
import functools
import gzip
import hashlib
import http.server
import os
import sys
import threading

COMPRESSED = {".html", ".js", ".wasm", ".css", ".svg", ".json", ".txt", ".ico"}
TYPES = {".wasm": "application/wasm", ".js": "text/javascript", ".html": "text/html; charset=utf-8"}


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}
    cache = {}
    lock = threading.Lock()

    def log_message(self, *args):
        pass

    def body(self, path):
        """(bytes, gzip bytes or None, etag) of a file, compressed once per
        version of it."""
        st = os.stat(path)
        key = (path, st.st_mtime_ns, st.st_size)
        with self.lock:
            hit = self.cache.get(path)
            if hit and hit[0] == key:
                return hit[1]
        with open(path, "rb") as f:
            data = f.read()
        packed = None
        if os.path.splitext(path)[1] in COMPRESSED:
            packed = gzip.compress(data, compresslevel=9, mtime=0)
        value = (data, packed, '"%s"' % hashlib.sha1(data).hexdigest()[:16])
        with self.lock:
            self.cache[path] = (key, value)
        return value

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path) or not os.path.isfile(path):
            return super().send_head()
        data, packed, etag = self.body(path)
        accepts = "gzip" in self.headers.get("Accept-Encoding", "")
        use = packed if packed is not None and accepts and len(packed) < len(data) else None
        if self.headers.get("If-None-Match") == etag:
            self.send_response(304)
            self.send_header("ETag", etag)
            self.end_headers()
            return None
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Length", str(len(use if use is not None else data)))
        self.send_header("ETag", etag)
        self.send_header("Cache-Control", "no-cache")
        self.send_header("Vary", "Accept-Encoding")
        if use is not None:
            self.send_header("Content-Encoding", "gzip")
        self.end_headers()
        return _Body(use if use is not None else data)

    def copyfile(self, source, outputfile):
        outputfile.write(source.data)


class _Body:
    def __init__(self, data):
        self.data = data

    def close(self):
        pass


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: web-serve.py FOLDER [PORT]")
    folder = os.path.abspath(sys.argv[1])
    port = int(sys.argv[2]) if len(sys.argv) == 3 else 8000
    handler = functools.partial(Handler, directory=folder)
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as httpd:
        httpd.serve_forever()


if __name__ == "__main__":
    main()
