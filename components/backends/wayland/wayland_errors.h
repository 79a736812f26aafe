// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// How the Wayland back end ends the program when the compositor fails it.
#pragma once

#include <string>

struct wl_display;

namespace forms {

// Says `message` on standard error, after the program's name, and ends the
// process with status 1 at once: nothing of the connection is used again.
[[noreturn]] void waylandFatal(const std::string& message);

// The connection failed (a read, a write, or an error the compositor sent):
// the reason on standard error, and status 1.
[[noreturn]] void waylandConnectionLost(wl_display* display);

}  // namespace forms
