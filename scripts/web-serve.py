#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
"""Serves the web build's folder on localhost as a web server would serve the
site: each file with its type (application/wasm for the module,
application/manifest+json for the app's manifest, text/javascript for its
service worker) and, to a browser that accepts it, gzip-compressed
(Content-Encoding: gzip), so that a visitor downloads what the README says
the page costs.

    web-serve.py FOLDER [PORT]      (default port 8000, on 127.0.0.1)

Each file is compressed once (gzip -9) and kept while it is unchanged. Every
answer carries validators, an ETag (from the file's bytes) and
Last-Modified, and asks the browser to revalidate (no-cache): a second visit
asks again and gets "304 Not Modified" for an unchanged file, so that the
browser takes its cached copy (and the code it compiled from it).
"""
import email.utils
import functools
import gzip
import hashlib
import http.server
import os
import sys
import threading

COMPRESSED = {".html", ".js", ".wasm", ".css", ".svg", ".json", ".webmanifest", ".txt", ".ico"}
TYPES = {".wasm": "application/wasm", ".js": "text/javascript", ".html": "text/html; charset=utf-8",
         ".webmanifest": "application/manifest+json", ".png": "image/png"}


class Handler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}
    cache = {}
    lock = threading.Lock()

    def log_message(self, *args):
        pass

    def body(self, path):
        """(bytes, gzip bytes or None, etag, modified) of a file, compressed
        once per version of it; `modified` is its time in whole seconds."""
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
        value = (data, packed, '"%s"' % hashlib.sha1(data).hexdigest()[:16], int(st.st_mtime))
        with self.lock:
            self.cache[path] = (key, value)
        return value

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path) or not os.path.isfile(path):
            return super().send_head()
        data, packed, etag, modified = self.body(path)
        accepts = "gzip" in self.headers.get("Accept-Encoding", "")
        use = packed if packed is not None and accepts and len(packed) < len(data) else None
        last_modified = email.utils.formatdate(modified, usegmt=True)
        if self.unchanged(etag, modified):
            self.send_response(304)
            self.send_header("ETag", etag)
            self.send_header("Last-Modified", last_modified)
            self.send_header("Cache-Control", "no-cache")
            self.send_header("Vary", "Accept-Encoding")
            self.end_headers()
            return None
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Length", str(len(use if use is not None else data)))
        self.send_header("ETag", etag)
        self.send_header("Last-Modified", last_modified)
        self.send_header("Cache-Control", "no-cache")
        self.send_header("Vary", "Accept-Encoding")
        if use is not None:
            self.send_header("Content-Encoding", "gzip")
        self.end_headers()
        return _Body(use if use is not None else data)

    def unchanged(self, etag, modified):
        """Whether the browser's copy is this version of the file: its ETag
        among If-None-Match's, or, where the browser sends none,
        If-Modified-Since not before the file's time."""
        tags = self.headers.get("If-None-Match")
        if tags is not None:
            return tags.strip() == "*" or etag in [t.strip().removeprefix("W/")
                                                  for t in tags.split(",")]
        since = self.headers.get("If-Modified-Since")
        if since is None:
            return False
        try:
            when = email.utils.parsedate_to_datetime(since)
        except (TypeError, ValueError):
            return False
        return when is not None and when.timestamp() >= modified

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
