// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// Links the web back end into the program.
#include "web_backend.h"

namespace forms {

std::unique_ptr<Backend> createBackend() { return std::make_unique<WebBackend>(); }

}  // namespace forms
