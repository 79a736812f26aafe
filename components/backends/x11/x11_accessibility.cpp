// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
//
// Loads the ATK module when the desktop announces an accessibility bus, so
// that a program on a desktop without one loads neither ATK nor GLib.
#include "x11_accessibility.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>

#include "x11_program.h"

namespace forms {

namespace {

// Whether the desktop has an accessibility bus, asked without starting
// anything: its address in the environment, or on the root window, where
// the bus's launcher puts it.
bool busAnnounced(X11Connection& connection) {
  if (const char* address = std::getenv("AT_SPI_BUS_ADDRESS"); address && *address) return true;
  Display* d = connection.display();
  Atom property = connection.atoms().atSpiBus;
  Atom type = None;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, connection.root(), property, 0, 0, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) != Success)
    return false;
  if (data) XFree(data);
  return type != None;
}

// The module beside the program (a build tree), else where the install
// rules put it relative to the program's folder.
void* loadModule() {
  std::string path(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0) return nullptr;
  path.resize(std::size_t(n));
  std::string folder = path.substr(0, path.find_last_of('/') + 1);
  for (const char* place : {"", LINEDRAW_ATK_MODULE_FROM_BIN "/"}) {
    std::string module = folder + place + "linedraw-atk.so";
    if (access(module.c_str(), R_OK) != 0) continue;
    // Never unloaded: GLib's types cannot be.
    if (void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<X11Accessibility> x11OpenAccessibility(X11Connection& connection) {
  if (!busAnnounced(connection)) return nullptr;
  void* module = loadModule();
  if (!module) return nullptr;
  auto open = reinterpret_cast<X11AccessibilityOpen>(dlsym(module, kX11AccessibilityEntry));
  if (!open) return nullptr;
  return std::unique_ptr<X11Accessibility>(
      open(connection.display(), connection.root(), x11ProgramName().c_str()));
}

}  // namespace forms
