# SPDX-FileCopyrightText: the linedraw developers
# SPDX-License-Identifier: MIT
"""What a screen reader finds of the program as it starts, over AT-SPI
(python3-pyatspi): the checks the X11 and Wayland suites' accessibility
groups share. For a session (session.ScreenSession) whose group runs on an
accessibility bus, with pump() letting the test's GLib main context take
the events that came."""


class ScreenReaderChecks:
    def pump(self):
        """Lets the test's side of the bus take what came (its events)."""
        from gi.repository import GLib
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass

    def application(self):
        """The program's application object on the bus, found by its name
        and process."""
        import pyatspi

        def find():
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                try:
                    if app is not None and app.name == "linedraw" and app.get_process_id() == self.proc.pid:
                        return app
                except Exception:  # an application going away meanwhile
                    continue
            return None
        app = self.poll("the application on the accessibility bus", find)
        self.assertIsNotNone(app, "the program is on the accessibility bus as \"linedraw\"")
        self.assertEqual(app.getRole(), pyatspi.ROLE_APPLICATION)
        return app

    def find(self, parent, role, name=None):
        import pyatspi
        found = self.poll(f"a {role} named {name!r}", lambda: pyatspi.findDescendant(
            parent, lambda a: a is not None and a.getRole() == role and (name is None or a.name == name)))
        self.assertIsNotNone(found, f"a {role} named {name!r} under {parent.name!r}")
        return found

    def listen_as_a_screen_reader(self):
        """The events a screen reader starts with, from now on: a window's
        activation and the focus. The list they are put in."""
        import pyatspi
        heard = []
        for kind in ("window:activate", "object:state-changed:focused"):
            pyatspi.Registry.registerEventListener(heard.append, kind)
            self.addCleanup(pyatspi.Registry.deregisterEventListener, heard.append, kind)
        return heard

    def check_screen_reader_view(self, app, window, focus, heard=None):
        """What a screen reader looks for as it starts: among the program's
        top-level windows the one active, `window` (role, name), and in it
        the part with the focus, named `focus`. A program that joined the
        bus after its window was shown also tells a screen reader that
        listens (`heard`, from listen_as_a_screen_reader) of both, as it
        would have heard them had it been there all along, so that one
        started later presents them at once."""
        import pyatspi

        def view():
            windows = [app.getChildAtIndex(i) for i in range(app.childCount)]
            active = [w for w in windows if w.getState().contains(pyatspi.STATE_ACTIVE)]
            focused = [a.name for w in active for a in pyatspi.findAllDescendants(
                w, lambda a: a is not None and a.getState().contains(pyatspi.STATE_FOCUSED))]
            return [(w.getRole(), w.name) for w in active], focused
        self.poll("the active window and the focus", lambda: view() == ([window], [focus]))
        self.assertEqual(view(), ([window], [focus]), "the active window and the part with the focus in it")
        if heard is None:
            return

        def said():
            self.pump()
            return {(e.type, e.source.name) for e in heard
                    if e.source is not None and e.source.get_process_id() == self.proc.pid
                    and (e.type != "object:state-changed:focused" or e.detail1)}
        expected = {("window:activate", window[1]), ("object:state-changed:focused", focus)}
        self.assertTrue(self.poll("the window's and the focus's events", lambda: expected <= said()),
                        f"heard: {said()}")
