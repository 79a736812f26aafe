// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// Finds a module by the executable's own path, which the kernel gives
// (/proc/self/exe): the same in a build tree and installed, and nothing a
// user's environment or working folder can point elsewhere.
#include "native_module.h"

#include <dlfcn.h>
#include <unistd.h>

namespace forms {

void* openNativeModule(const char* file, std::string& error) {
  std::string path(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || std::size_t(n) >= path.size()) {
    error = "cannot find the program's own folder to load " + std::string(file) + " from";
    return nullptr;
  }
  path.resize(std::size_t(n));
  std::string folder = path.substr(0, path.find_last_of('/') + 1);
  error = std::string(file) + " is neither in " + folder + " nor in " + folder + LINEDRAW_MODULE_FROM_BIN;
  for (const char* place : {"", LINEDRAW_MODULE_FROM_BIN "/"}) {
    std::string module = folder + place + file;
    if (access(module.c_str(), R_OK) != 0) continue;
    if (void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    const char* why = dlerror();
    error = why ? why : "cannot load " + module;
    return nullptr;
  }
  return nullptr;
}

}  // namespace forms
