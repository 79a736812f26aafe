// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
//
// A build without ATK: the tree is kept, and nobody is told about it.
#include "accessibility_status.h"
#include "accessible_tree.h"

namespace forms {

bool attachAccessibilityModule(AccessibleTree&) { return false; }
bool accessibilityModuleBuilt() { return false; }
std::unique_ptr<AccessibilityStatus> openAccessibilityStatus() { return nullptr; }

}  // namespace forms
