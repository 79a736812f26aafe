// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// Picks the native program's back end when it starts: Wayland when the
// session offers it (WAYLAND_DISPLAY names a compositor that answers), X11
// otherwise. LINEDRAW_BACKEND=wayland or x11 forces one.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "application.h"
#include "wayland_backend.h"
#include "native_program.h"
#include "x11_backend.h"

namespace forms {

namespace {

constexpr char kVariable[] = "LINEDRAW_BACKEND";

// Says `message` on standard error and ends the process with the status of
// a program that could not start, as the X11 back end does without a
// display: without a back end there is nothing to show a box on.
[[noreturn]] void cannotStart(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", nativeProgramName().c_str(), message.c_str());
  std::exit(kRunErrorStatus);
}

}  // namespace

std::unique_ptr<Backend> createBackend() {
  const char* forced = std::getenv(kVariable);
  std::string_view choice = forced ? forced : "";
  if (choice == "x11") return std::make_unique<X11Backend>();
  if (!choice.empty() && choice != "wayland")
    cannotStart(std::string(kVariable) + "=" + std::string(choice) +
                " is not a back end: use \"wayland\" or \"x11\"");

  // A session without WAYLAND_DISPLAY is an X11 one, even if a compositor's
  // socket happens to lie in XDG_RUNTIME_DIR under the default name.
  const char* display = std::getenv("WAYLAND_DISPLAY");
  const char* socket = std::getenv("WAYLAND_SOCKET");
  bool offered = (display && *display) || (socket && *socket);
  if (offered || choice == "wayland") {
    std::string error;
    if (auto connection = WaylandConnection::open(error))
      return std::make_unique<WaylandBackend>(std::move(connection));
    if (choice == "wayland") cannotStart(error);
  }
  return std::make_unique<X11Backend>();
}

}  // namespace forms
