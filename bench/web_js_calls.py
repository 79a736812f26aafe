#!/usr/bin/env python3
# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
"""How often linedraw's module calls out to JavaScript as the page starts:
every call from the module into one of its imports, counted from the
instantiation to the page's marks "linedraw:shown" (the window built and
shown) and "linedraw:waiting" (the program's loop waits for its first
input).

    web_js_calls.py --site build/web [--program NAME=FOLDER]...
                    [--engine chromium|webkit|firefox]... [--top N]

Each page (linedraw's in --site, other builds of it with --program) is served
with a script put at the start of its head, before the page's own, that
wraps every function the page hands to WebAssembly.instantiate (or
instantiateStreaming) in a counter. Among the calls it tells apart the
trampolines: imports whose own code is a `try` and `catch` around a call
back into the module's table, which is how the loader makes a call that a
C++ clean-up or catch guards when C++ exceptions are JavaScript's (Emscripten's
`invoke_*`). The counts do not depend on time: one start a page in each
engine is enough. Prints a table per engine; with --top, the N imports
called most by each page up to "shown"."""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
import browser  # noqa: E402

TIMEOUT = 60.0

COUNTER = r"""<script>
(() => {
  const C = window.__jsCalls = {total: 0, trampolines: 0, imports: 0, byImport: {},
                                shown: null, waiting: null};
  const trampoline = /\btry\s*\{[\s\S]*\}\s*catch\s*\(/;
  function wrap(imports) {
    const out = {};
    for (const space of Object.keys(imports)) {
      const given = imports[space], kept = {};
      for (const name of Object.keys(given)) {
        const f = given[name];
        if (typeof f !== "function") { kept[name] = f; continue; }
        const key = space + "." + name, jump = trampoline.test(String(f));
        C.imports++;
        kept[name] = function () {
          C.total++;
          if (jump) C.trampolines++;
          C.byImport[key] = (C.byImport[key] || 0) + 1;
          return f.apply(this, arguments);
        };
      }
      out[space] = kept;
    }
    return out;
  }
  const instantiate = WebAssembly.instantiate;
  WebAssembly.instantiate = function (source, imports) {
    return instantiate.call(WebAssembly, source, imports && wrap(imports));
  };
  const streaming = WebAssembly.instantiateStreaming;
  if (streaming) WebAssembly.instantiateStreaming = function (source, imports) {
    return streaming.call(WebAssembly, source, imports && wrap(imports));
  };
  const snapshot = () => ({total: C.total, trampolines: C.trampolines,
                           byImport: Object.assign({}, C.byImport)});
  const mark = performance.mark;
  performance.mark = function (name) {
    if (name === "linedraw:shown" && !C.shown) C.shown = snapshot();
    if (name === "linedraw:waiting" && !C.waiting) C.waiting = snapshot();
    return mark.apply(performance, arguments);
  };
})();
</script>
"""


def count(engine, folder):
    site = browser.Site(folder, inject=COUNTER)
    b = browser.start(engine)
    try:
        b.open(site.url("linedraw.html"))
        deadline = time.monotonic() + TIMEOUT
        while True:
            result = b.script("return window.__jsCalls && window.__jsCalls.waiting ? "
                              "{shown: __jsCalls.shown, waiting: __jsCalls.waiting, "
                              "imports: __jsCalls.imports} : null")
            if result:
                return result
            if time.monotonic() > deadline:
                sys.exit(f"web_js_calls: {engine}: {folder}: the program never waited for "
                         f"input; console: {b.console()}")
            time.sleep(0.1)
    finally:
        b.quit()
        site.close()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--site", required=True, help="the web build's folder")
    p.add_argument("--program", action="append", default=[], metavar="NAME=FOLDER")
    p.add_argument("--engine", action="append", choices=browser.ENGINES)
    p.add_argument("--top", type=int, default=0)
    args = p.parse_args()
    pages = [("linedraw", args.site)]
    for text in args.program:
        name, sep, folder = text.partition("=")
        if not sep or not os.path.isfile(os.path.join(folder, "linedraw.html")):
            sys.exit(f"web_js_calls: --program NAME=FOLDER with a linedraw.html, not {text!r}")
        pages.append((name, folder))
    for engine in args.engine or ["chromium"]:
        print(f"\n{engine}: calls from the module into JavaScript, from its instantiation\n")
        print("| page | imports (functions) | to the window shown | of which trampolines "
              "| to the first wait for input | of which trampolines |")
        print("|---|---|---|---|---|---|")
        tops = []
        for name, folder in pages:
            r = count(engine, folder)
            s, w = r["shown"], r["waiting"]
            print(f"| {name} | {r['imports']} | {s['total']} | {s['trampolines']} "
                  f"| {w['total']} | {w['trampolines']} |", flush=True)
            tops.append((name, sorted(s["byImport"].items(), key=lambda kv: -kv[1])[:args.top]))
        for name, top in tops:
            if top:
                print(f"\n{name}, the imports called most to the window shown: "
                      + ", ".join(f"{k} {n}" for k, n in top))


if __name__ == "__main__":
    main()
