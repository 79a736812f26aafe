// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// How the X11 back end ends the program when the window system fails it.
#pragma once

#include <string>
#include <string_view>

namespace forms {

// Says `message` on standard error, after the program's name, and ends the
// process with status 1 at once: nothing of the connection is used again.
[[noreturn]] void x11Fatal(const std::string& message);

// A window of ours was destroyed by another program: the program cannot go
// on. Says so on standard error and ends the process with status 1.
[[noreturn]] void x11WindowLost(std::string_view what);

class X11EventLoop;

// Xlib's handlers for protocol errors and for a lost connection; `windows`
// tells which windows are the program's (nullptr while there are none).
void x11InstallErrorHandlers(const X11EventLoop* windows);

}  // namespace forms
