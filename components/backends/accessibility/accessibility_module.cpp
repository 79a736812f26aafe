// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
//
// Loads the program's accessibility modules where they are wanted: the ATK
// module once there is an accessibility bus, so that a program on a
// desktop without one loads neither ATK nor GLib, and the session bus's
// watch where it is asked, so that other starts load no D-Bus library.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "accessibility_status.h"
#include "accessible_tree.h"
#include "native_module.h"

namespace forms {

namespace {

// GLib's types cannot be unloaded, nor are the modules.
void* loadModule(const char* file) {
  std::string error;
  return openNativeModule(file, error);
}

}  // namespace

bool attachAccessibilityModule(AccessibleTree& tree) {
  if (tree.bridge()) return true;
  static void* module = loadModule("linedraw-atk.so");
  if (!module) return false;
  auto open = reinterpret_cast<AccessibilityOpen>(dlsym(module, kAccessibilityEntry));
  if (!open) return false;
  AccessibilityBridge* bridge = open(&tree);
  if (!bridge) return false;
  tree.attach(std::unique_ptr<AccessibilityBridge>(bridge));
  return true;
}

std::string sessionBusAddress() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
    return std::strncmp(address, "autolaunch:", 11) == 0 ? std::string() : address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return {};
  std::string socket = std::string(runtime) + "/bus";
  struct stat info;
  if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return {};
  return "unix:path=" + socket;
}

// Asked before the module is loaded: without a bus to ask, the start loads
// no D-Bus library (libdbus and what it brings, about a megabyte).
std::unique_ptr<AccessibilityStatus> openAccessibilityStatus() {
  std::string address = sessionBusAddress();
  if (address.empty()) return nullptr;
  static void* module = loadModule("linedraw-status.so");
  if (!module) return nullptr;
  auto open = reinterpret_cast<AccessibilityStatusOpen>(dlsym(module, kAccessibilityStatusEntry));
  return std::unique_ptr<AccessibilityStatus>(open ? open(address.c_str()) : nullptr);
}

bool accessibilityModuleBuilt() { return true; }

}  // namespace forms
