// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
//
// Loads the program's accessibility modules where they are wanted: the ATK
// module once there is an accessibility bus, so that a program on a
// desktop without one loads neither ATK nor GLib, and the session bus's
// watch where it is asked, so that other starts load no D-Bus library.
#include <dlfcn.h>
#include <unistd.h>

#include <string>

#include "accessibility_status.h"
#include "accessible_tree.h"

namespace forms {

namespace {

// The module `file` beside the program (a build tree), else where the
// install rules put it relative to the program's folder.
void* loadModule(const char* file) {
  std::string path(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0) return nullptr;
  path.resize(std::size_t(n));
  std::string folder = path.substr(0, path.find_last_of('/') + 1);
  for (const char* place : {"", LINEDRAW_ATK_MODULE_FROM_BIN "/"}) {
    std::string module = folder + place + file;
    if (access(module.c_str(), R_OK) != 0) continue;
    // Never unloaded: GLib's types cannot be.
    if (void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
  }
  return nullptr;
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

std::unique_ptr<AccessibilityStatus> openAccessibilityStatus() {
  static void* module = loadModule("linedraw-status.so");
  if (!module) return nullptr;
  auto open = reinterpret_cast<AccessibilityStatusOpen>(dlsym(module, kAccessibilityStatusEntry));
  return std::unique_ptr<AccessibilityStatus>(open ? open() : nullptr);
}

bool accessibilityModuleBuilt() { return true; }

}  // namespace forms
