// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
//
// A build without ATK: the tree is kept, and nobody is told about it.
#include "accessible_tree.h"

namespace forms {

bool attachAccessibilityModule(AccessibleTree&) { return false; }
bool accessibilityModuleBuilt() { return false; }

}  // namespace forms
