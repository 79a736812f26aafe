// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
//
// The program's name, from its executable.
#include "x11_program.h"

#include <unistd.h>

#include <cerrno>

namespace forms {

namespace {

std::string computeProgramName() {
  std::string path(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  std::string file = n > 0 ? path.substr(0, std::size_t(n)) : program_invocation_short_name;
  std::size_t slash = file.find_last_of('/');
  if (slash != std::string::npos) file.erase(0, slash + 1);
  std::size_t dot = file.find_last_of('.');
  if (dot != std::string::npos && dot > 0) file.resize(dot);
  return file;
}

}  // namespace

const std::string& x11ProgramName() {
  static const std::string name = computeProgramName();
  return name;
}

}  // namespace forms
