// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The program's name, from its executable, and its resource section.
#include "native_program.h"

#include <unistd.h>

#include <cerrno>

// Defined by the linker around the section when the executable has one.
extern "C" {
extern const std::uint8_t __start_linedraw_rsrc[] __attribute__((weak, visibility("hidden")));
extern const std::uint8_t __stop_linedraw_rsrc[] __attribute__((weak, visibility("hidden")));
}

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

std::span<const std::uint8_t> handedSection;
bool sectionHanded = false;

}  // namespace

const std::string& nativeProgramName() {
  static const std::string name = computeProgramName();
  return name;
}

void useNativeResourceSection(std::span<const std::uint8_t> section) {
  handedSection = section;
  sectionHanded = true;
}

std::span<const std::uint8_t> nativeResourceSection() {
  if (sectionHanded) return handedSection;
  if (!__start_linedraw_rsrc || !__stop_linedraw_rsrc) return {};
  return {__start_linedraw_rsrc, std::size_t(__stop_linedraw_rsrc - __start_linedraw_rsrc)};
}

}  // namespace forms
