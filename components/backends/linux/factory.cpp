// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// Picks the native program's back end when it starts: Wayland when the
// session offers it (WAYLAND_DISPLAY names a compositor that answers), X11
// otherwise. LINEDRAW_BACKEND=wayland or x11 forces one. Each back end is a
// module of its own, loaded only once it is chosen, so that a start on one
// window system loads none of the other's libraries.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "application.h"
#include "native_module.h"
#include "native_program.h"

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

// The back end of the module `file`; null, with the reason in `error`,
// when it has no window system to show on. A module that is not there or
// does not load is a broken installation, which ends the start.
std::unique_ptr<Backend> openBackend(const char* file, std::string& error) {
  void* module = openNativeModule(file, error);
  if (!module) cannotStart("cannot load the back end " + std::string(file) + ": " + error);
  auto open = reinterpret_cast<NativeBackendOpen>(dlsym(module, kNativeBackendEntry));
  if (!open) cannotStart("the back end " + std::string(file) + " has no entry " + kNativeBackendEntry);
  return std::unique_ptr<Backend>(open(nativeResourceSection(), error));
}

std::unique_ptr<Backend> openX11() {
  std::string error;
  return openBackend("linedraw-x11.so", error);
}

}  // namespace

std::unique_ptr<Backend> createBackend() {
  const char* forced = std::getenv(kVariable);
  std::string_view choice = forced ? forced : "";
  if (choice == "x11") return openX11();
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
    if (auto backend = openBackend("linedraw-wayland.so", error)) return backend;
    if (choice == "wayland") cannotStart(error);
  }
  return openX11();
}

}  // namespace forms
