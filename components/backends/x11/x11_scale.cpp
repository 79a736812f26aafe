// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT

#include "x11_scale.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace forms {

namespace {

// A number filling the whole of `text` but for blanks around it.
std::optional<double> wholeNumber(const char* text) {
  errno = 0;
  char* end = nullptr;
  double value = std::strtod(text, &end);
  if (end == text || errno != 0) return std::nullopt;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0') return std::nullopt;
  return value;
}

}  // namespace

int x11ScaleFromResources(const char* resources) {
  if (!resources) return 1;
  // Xlib's own reader of resource files: comments, continued lines and
  // wildcards as every X program reads them.
  XrmInitialize();
  XrmDatabase database = XrmGetStringDatabase(resources);
  if (!database) return 1;
  char* type = nullptr;
  XrmValue value{};
  std::optional<double> dpi;
  if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr)
    dpi = wholeNumber(value.addr);
  XrmDestroyDatabase(database);
  if (!dpi || !std::isfinite(*dpi) || *dpi <= 0) return 1;
  double scale = std::floor(*dpi / 96 + 0.5);
  return int(std::clamp(scale, 1.0, double(kX11MaxScale)));
}

std::optional<int> x11ScaleFromVariable(const char* value) {
  std::size_t length = std::strlen(value);
  if (length == 0 || length > 2 || std::strspn(value, "0123456789") != length) return std::nullopt;
  int scale = std::atoi(value);
  if (scale < 1 || scale > kX11MaxScale) return std::nullopt;
  return scale;
}

}  // namespace forms
