// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// Links the X11 back end into an executable.
#include "x11_backend.h"

namespace forms {

std::unique_ptr<Backend> createBackend() { return std::make_unique<X11Backend>(); }

}  // namespace forms
