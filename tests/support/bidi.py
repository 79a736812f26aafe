# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""Firefox driven over WebDriver BiDi: a small client over one websocket
(Debian's python3-websocket), enough for the web suite (browser.py).

    Firefox(binary, tmp, width, height)
                        starts headless Firefox in a fresh profile in `tmp`
                        with its remote agent on a free port of 127.0.0.1,
                        and opens a BiDi session
    s.command(method, params, timeout=...)
                        one command, its result; an error answer raises
                        BiDiError
    s.call(context, body, args, wrap, unwrap)
                        script.callFunction of `body` as a function's body,
                        its promise awaited, the arguments and the result
                        turned from and into Python values (elements through
                        wrap/unwrap)
    s.subscribe(events), s.take_events(method)
                        events are kept as they come, taken by method
    s.close()           ends the session and the browser

Firefox's recommended automation preferences (remote.prefs.recommended) are
in force; the profile adds what keeps the browser from reaching out of this
machine: no updates, telemetry, experiments, remote settings, safe-browsing
lists, captive-portal or connectivity checks, and a proxy that leads
nowhere for any address but 127.0.0.1, so that a request this list missed
fails at once on the loopback.
"""
import json
import os
import re
import subprocess
import time

import websocket

PREFS = {
    # A fresh profile that starts on a blank page with nothing to show.
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.page": 0,
    "browser.startup.homepage": "about:blank",
    "browser.newtabpage.enabled": False,
    "startup.homepage_welcome_url": "about:blank",
    "startup.homepage_override_url": "",
    "browser.aboutwelcome.enabled": False,
    "trailhead.firstrun.didSeeAboutWelcome": True,
    "browser.sessionstore.resume_from_crash": False,
    "browser.tabs.warnOnClose": False,
    "toolkit.startup.max_resumed_crashes": -1,
    # One CSS pixel, one device pixel.
    "layout.css.devPixelsPerPx": "1.0",
    # Nothing from outside.
    "app.update.disabledForTesting": True,
    "app.update.auto": False,
    "app.normandy.enabled": False,
    "app.normandy.api_url": "",
    "app.shield.optoutstudies.enabled": False,
    "messaging-system.rsexperimentloader.enabled": False,
    "nimbus.rsexperimentloader.enabled": False,
    "services.settings.server": "http://127.0.0.1:9/remote-settings",
    "datareporting.policy.dataSubmissionEnabled": False,
    "datareporting.healthreport.uploadEnabled": False,
    "toolkit.telemetry.enabled": False,
    "toolkit.telemetry.unified": False,
    "toolkit.telemetry.server": "",
    "browser.ping-centre.telemetry": False,
    "browser.safebrowsing.malware.enabled": False,
    "browser.safebrowsing.phishing.enabled": False,
    "browser.safebrowsing.downloads.enabled": False,
    "browser.safebrowsing.blockedURIs.enabled": False,
    "browser.safebrowsing.update.enabled": False,
    "browser.safebrowsing.provider.mozilla.updateURL": "",
    "browser.safebrowsing.provider.google4.updateURL": "",
    "browser.safebrowsing.provider.google.updateURL": "",
    "network.captive-portal-service.enabled": False,
    "network.connectivity-service.enabled": False,
    "network.dns.disablePrefetch": True,
    "network.prefetch-next": False,
    "network.http.speculative-parallel-limit": 0,
    "network.predictor.enabled": False,
    "network.trr.mode": 5,
    "extensions.update.enabled": False,
    "extensions.blocklist.enabled": False,
    "extensions.getAddons.cache.enabled": False,
    "extensions.systemAddon.update.enabled": False,
    "browser.search.update": False,
    "browser.region.update.enabled": False,
    "browser.region.network.url": "",
    "geo.provider.network.url": "",
    "media.gmp-manager.url": "",
    "media.gmp-gmpopenh264.enabled": False,
    "identity.fxaccounts.enabled": False,
    "browser.topsites.contile.enabled": False,
    "browser.newtabpage.activity-stream.feeds.system.topstories": False,
    "browser.newtabpage.activity-stream.feeds.topsites": False,
    "browser.discovery.enabled": False,
    "security.OCSP.enabled": 0,
    "security.remote_settings.crlite_filters.enabled": False,
    "security.remote_settings.intermediates.enabled": False,
    "media.gmp-manager.updateEnabled": False,
    "media.gmp-widevinecdm.enabled": False,
    "media.gmp-widevinecdm.visible": False,
    "media.eme.enabled": False,
    "network.proxy.type": 1,
    "network.proxy.allow_bypass": False,
    "network.proxy.failover_direct": False,
    "network.proxy.http": "127.0.0.1",
    "network.proxy.http_port": 9,
    "network.proxy.ssl": "127.0.0.1",
    "network.proxy.ssl_port": 9,
    "network.proxy.no_proxies_on": "127.0.0.1",
    "network.proxy.allow_hijacking_localhost": False,
}


class BiDiError(Exception):
    pass


def serialize(value, unwrap):
    """A Python value as a BiDi LocalValue."""
    handle = unwrap(value)
    if handle is not None:
        return {"sharedId": handle}
    if value is None:
        return {"type": "null"}
    if isinstance(value, bool):
        return {"type": "boolean", "value": value}
    if isinstance(value, (int, float)):
        return {"type": "number", "value": value}
    if isinstance(value, str):
        return {"type": "string", "value": value}
    if isinstance(value, (list, tuple)):
        return {"type": "array", "value": [serialize(v, unwrap) for v in value]}
    if isinstance(value, dict):
        return {"type": "object", "value": [[str(k), serialize(v, unwrap)]
                                            for k, v in value.items()]}
    raise TypeError(f"cannot pass {value!r} to the page")


NUMBERS = {"NaN": float("nan"), "-0": -0.0, "Infinity": float("inf"),
           "-Infinity": float("-inf")}


def deserialize(remote, wrap):
    """A BiDi RemoteValue as a Python value: what Selenium's execute_script
    would give (nodes through `wrap`)."""
    kind = remote.get("type")
    value = remote.get("value")
    if kind in ("undefined", "null"):
        return None
    if kind in ("string", "boolean"):
        return value
    if kind == "number":
        return NUMBERS.get(value, value) if isinstance(value, str) else value
    if kind == "bigint":
        return int(value)
    if kind in ("array", "set", "nodelist", "htmlcollection"):
        return [deserialize(v, wrap) for v in value or []]
    if kind in ("object", "map"):
        out = {}
        for k, v in value or []:
            out[k if isinstance(k, str) else str(deserialize(k, wrap))] = deserialize(v, wrap)
        return out
    if kind == "node":
        return wrap(remote["sharedId"])
    return f"<{kind}>"


class Firefox:
    def __init__(self, binary, tmp, width, height):
        self.tmp = tmp
        self.proc = None
        self.ws = None
        self.next_id = 0
        self.events = []
        profile = os.path.join(tmp, "profile")
        os.makedirs(profile)
        with open(os.path.join(profile, "user.js"), "w") as f:
            for name, value in PREFS.items():
                f.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        self.log_path = os.path.join(tmp, "firefox.log")
        # MOZ_REMOTE_SETTINGS_DEVTOOLS has services.settings.server count.
        env = dict(os.environ, MOZ_HEADLESS="1", MOZ_REMOTE_SETTINGS_DEVTOOLS="1", MOZ_HEADLESS_WIDTH=str(width),
                   MOZ_HEADLESS_HEIGHT=str(height), MOZ_CRASHREPORTER_DISABLE="1",
                   XDG_CACHE_HOME=os.path.join(tmp, "cache"),
                   XDG_CONFIG_HOME=os.path.join(tmp, "config"))
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        with open(self.log_path, "wb") as log:
            self.proc = subprocess.Popen(
                [binary, "--headless", "--no-remote", "--profile", profile,
                 "--remote-debugging-port", "0", "about:blank"],
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, env=env,
                start_new_session=True)
        url = self._listening(timeout=60)
        # Firefox refuses a websocket whose request names an origin.
        self.ws = websocket.create_connection(url + "/session", timeout=60,
                                              suppress_origin=True)
        self.command("session.new", {"capabilities": {}})

    def _listening(self, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with open(self.log_path, errors="replace") as f:
                found = re.search(r"WebDriver BiDi listening on (ws://\S+)", f.read())
            if found:
                return found.group(1)
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        with open(self.log_path, errors="replace") as f:
            log = f.read()
        self.close()
        raise BiDiError(f"Firefox did not start its remote agent: {log[-2000:]}")

    def command(self, method, params, timeout=60):
        self.next_id += 1
        mine = self.next_id
        self.ws.send(json.dumps({"id": mine, "method": method, "params": params}))
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise BiDiError(f"{method}: no answer in {timeout} s")
            self.ws.settimeout(left)
            message = json.loads(self.ws.recv())
            if message.get("type") == "event":
                self.events.append(message)
            elif message.get("id") == mine:
                if message.get("type") == "error":
                    raise BiDiError(f"{method}: {message.get('error')}: {message.get('message')}")
                return message.get("result", {})

    def subscribe(self, events):
        self.command("session.subscribe", {"events": events})

    def take_events(self, method):
        # Events that came while no command was waiting are still in the
        # socket: a command that answers at once brings them in.
        self.command("session.status", {})
        taken = [e["params"] for e in self.events if e.get("method") == method]
        self.events = [e for e in self.events if e.get("method") != method]
        return taken

    def top_context(self):
        tree = self.command("browsingContext.getTree", {"maxDepth": 0})
        return tree["contexts"][0]["context"]

    def call(self, context, body, args, wrap, unwrap, timeout=60):
        result = self.command("script.callFunction", {
            "functionDeclaration": "async function () {\n" + body + "\n}",
            "arguments": [serialize(a, unwrap) for a in args],
            "target": {"context": context},
            "awaitPromise": True,
            "resultOwnership": "none",
            "serializationOptions": {"maxDomDepth": 0, "maxObjectDepth": 20}},
            timeout=timeout)
        if result.get("type") == "exception":
            details = result.get("exceptionDetails", {})
            raise BiDiError(f"script error: {details.get('text')}\n"
                            f"{json.dumps(details.get('stackTrace'))[:2000]}")
        return deserialize(result["result"], wrap)

    def close(self):
        try:
            if self.ws:
                try:
                    self.command("browser.close", {}, timeout=10)
                except Exception:
                    pass
                try:
                    self.ws.close()
                except Exception:
                    pass
        finally:
            if self.proc and self.proc.poll() is None:
                try:
                    self.proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    # The whole process group: the browser's content
                    # processes with it.
                    os.killpg(self.proc.pid, 15)
                    try:
                        self.proc.wait(timeout=10)
                    except subprocess.TimeoutExpired:
                        os.killpg(self.proc.pid, 9)
                        self.proc.wait()
