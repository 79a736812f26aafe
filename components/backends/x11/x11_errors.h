// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// How the X11 back end ends the program when the window system fails it.
#pragma once

#include <string>

namespace forms {

// Says `message` on standard error, after the program's name, and ends the
// process with status 1 at once: nothing of the connection is used again.
[[noreturn]] void x11Fatal(const std::string& message);

class X11Backend;

// Xlib's handlers for protocol errors and for a lost connection; `backend`
// tells the windows of the program (nullptr once it has gone).
void x11InstallErrorHandlers(const X11Backend* backend);

}  // namespace forms
