// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// Links the Windows back end into an executable.
#include "win32_backend.h"

namespace forms {

std::unique_ptr<Backend> createBackend() { return std::make_unique<Win32Backend>(); }

}  // namespace forms
