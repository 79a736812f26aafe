# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT

"""A window manager's _NET_WM_PING (EWMH), sent by a test to a program's
window: the program answers it from its event loop, in turn with the X
events that came before it, so the answer says the program has read
everything the X server gave it until then. The X11 suite and the Windows
suite (Wine's X11 driver answers pings too) wait on it before they look.

    Pinger(display).ping(win, timeout)   whether the answer came in time
    Pinger(display).server_time()        the X server's time now
"""
import time

from Xlib import X
from Xlib.protocol import event as xevent


class Pinger:
    def __init__(self, display):
        self.d = display
        self.root = display.screen().root
        self.clock = None

    def atom(self, name):
        return self.d.intern_atom(name)

    def server_time(self):
        """The X server's time now, from the PropertyNotify of a property
        of a window of our own (ICCCM 2.1)."""
        if self.clock is None:
            self.clock = self.root.create_window(-1, -1, 1, 1, 0, X.CopyFromParent,
                                                 event_mask=X.PropertyChangeMask)
        self.clock.change_property(self.atom("_LINEDRAW_TEST_TIME"), self.atom("INTEGER"), 8, b"",
                                   mode=X.PropModeAppend)
        self.d.sync()
        while True:
            e = self.d.next_event()
            if e.type == X.PropertyNotify and e.window.id == self.clock.id:
                return e.time

    def ping(self, win, timeout):
        """Sends `win` a _NET_WM_PING and waits up to `timeout` seconds for
        the answer on the root window; whether it came."""
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        stamp = self.server_time()
        protocols = self.atom("WM_PROTOCOLS")
        data = [self.atom("_NET_WM_PING"), stamp, win.id]
        win.send_event(xevent.ClientMessage(window=win, client_type=protocols,
                                            data=(32, data + [0, 0])),
                       event_mask=X.NoEventMask)
        self.d.sync()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while self.d.pending_events():
                e = self.d.next_event()
                if (e.type == X.ClientMessage and e.window.id == self.root.id
                        and e.client_type == protocols and list(e.data[1][:3]) == data):
                    return True
            time.sleep(0.02)
        return False
