// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The exit policy of the X11 back end: a lost server, a lost window or a
// request the server refuses ends the program with status 1 and a message.
#include "x11_errors.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "x11_backend.h"

namespace forms {

namespace {

std::string computeProgramName() {
  std::string path(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  std::string file = n > 0 ? path.substr(0, std::size_t(n)) : program_invocation_short_name;
  std::size_t slash = file.find_last_of('/');
  if (slash != std::string::npos) file.erase(0, slash + 1);
  std::size_t dot = file.find_last_of('.');
  if (dot != std::string::npos && dot > 0) file.resize(dot);
  return file;
}

const X11Backend* backend = nullptr;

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
                       (*request ? std::string(" (") + request + ")" : "") + " on resource " +
                       resource;
  // A window that the program still has is one another program destroyed
  // (its DestroyNotify is still on the way); any other bad window is the
  // program's own fault, and said as such.
  if ((error->error_code == BadWindow || error->error_code == BadDrawable) && backend &&
      backend->ownsWindow(error->resourceid))
    x11Fatal("a window of the program was destroyed by another program (" + detail + ")");
  x11Fatal("X protocol error: " + detail);
}

int onIOError(Display*) { x11Fatal("lost the connection to the X server"); }

}  // namespace

void x11Fatal(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", X11Backend::programName().c_str(), message.c_str());
  std::_Exit(1);
}

void x11InstallErrorHandlers(const X11Backend* owner) {
  backend = owner;
  XSetErrorHandler(onXError);
  XSetIOErrorHandler(onIOError);
}

const std::string& X11Backend::programName() {
  static const std::string name = computeProgramName();
  return name;
}

void X11Backend::windowLost(std::string_view what) {
  x11Fatal(std::string(what) + " was destroyed by another program");
}

}  // namespace forms
