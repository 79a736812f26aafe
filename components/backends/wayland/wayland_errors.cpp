// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The exit policy of the Wayland back end: a compositor that goes away or
// refuses a request ends the program with status 1 and one line saying so.
#include "wayland_errors.h"

#include <wayland-client.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "native_program.h"

namespace forms {

void waylandFatal(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", nativeProgramName().c_str(), message.c_str());
  std::_Exit(1);
}

void waylandConnectionLost(wl_display* display) {
  int error = wl_display_get_error(display);
  if (error == EPROTO) {
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    std::uint32_t code = wl_display_get_protocol_error(display, &interface, &id);
    waylandFatal("Wayland protocol error " + std::to_string(code) + " on " +
                 (interface ? interface->name : "the display") + " " + std::to_string(id));
  }
  if (error == 0 || error == EPIPE || error == ECONNRESET)
    waylandFatal("lost the connection to the Wayland compositor");
  waylandFatal(std::string("lost the connection to the Wayland compositor: ") + std::strerror(error));
}

}  // namespace forms
