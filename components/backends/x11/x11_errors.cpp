// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The exit policy of the X11 back end: a lost server, a lost window or a
// request the server refuses ends the program with status 1 and a message.
#include "x11_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <cstdio>
#include <cstdlib>

#include "x11_event_loop.h"
#include "native_program.h"

namespace forms {

namespace {

const X11EventLoop* loop = nullptr;

// Xlib calls these from inside whatever call met the error, so they may
// not use the connection; they end the process rather than return into it.
// (The error texts come from Xlib's own tables, not from the server.)
int onXError(Display* display, XErrorEvent* error) {
  // A focus request that raced an unmap (the window manager iconified the
  // window meanwhile) changes nothing.
  if (error->request_code == X_SetInputFocus && error->error_code == BadMatch) return 0;
  char text[160];
  XGetErrorText(display, error->error_code, text, sizeof text);
  std::string code = std::to_string(error->request_code);
  char request[80];
  XGetErrorDatabaseText(display, "XRequest", code.c_str(), "", request, sizeof request);
  char resource[32];
  std::snprintf(resource, sizeof resource, "0x%lx", error->resourceid);
  std::string detail = std::string(text) + " in request " + code +
                       (*request ? std::string(" (") + request + ")" : "") + " on resource " + resource;
  // A window that the program still has is one another program destroyed
  // (its DestroyNotify is still on the way); any other bad window is the
  // program's own fault, and said as such.
  if ((error->error_code == BadWindow || error->error_code == BadDrawable) && loop &&
      loop->ownsWindow(error->resourceid))
    x11Fatal("a window of the program was destroyed by another program (" + detail + ")");
  x11Fatal("X protocol error: " + detail);
}

int onIOError(Display*) { x11Fatal("lost the connection to the X server"); }

}  // namespace

void x11Fatal(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", nativeProgramName().c_str(), message.c_str());
  std::_Exit(1);
}

void x11WindowLost(std::string_view what) {
  x11Fatal(std::string(what) + " was destroyed by another program");
}

void x11InstallErrorHandlers(const X11EventLoop* windows) {
  loop = windows;
  XSetErrorHandler(onXError);
  XSetIOErrorHandler(onIOError);
}

}  // namespace forms
