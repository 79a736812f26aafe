// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// Applies a stored window description to a window object: creates the
// children, stores them in the published fields of the same names, sets the
// properties and binds the events by name.
#pragma once

#include "controls.h"
#include "formstream.h"

namespace forms {

// Throws EReadError naming the object and property at fault. On error the
// window may hold some children already; the caller frees it.
void loadForm(TForm& form, const FormObject& description);

}  // namespace forms
