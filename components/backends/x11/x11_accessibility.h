// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
//
// The X11 side of what assistive technologies are told (the tree, its
// module and its bridge are in ../accessibility/): where a window's node
// is, asked of the X server, and the watch for the desktop's accessibility
// bus, whose module is loaded when the bus is there, at start or later.
#pragma once

#include <functional>
#include <optional>

#include "accessibility.h"
#include "x11_connection.h"

namespace forms {

// Where `window`'s node is: the whole window, or its part `area` (in the
// window's coordinates); measured on the screen, in `topLevel`, or in
// `parent` (none: the screen), as asked.
std::function<std::optional<Rect>(AccessibleCoords)> x11Place(X11Connection& connection, Window window,
                                                              Window topLevel, Window parent,
                                                              std::optional<Rect> area = {});

// The desktop announces its accessibility bus in AT_SPI_BUS_ADDRESS (read
// at start), or in the AT_SPI_BUS property that the bus's launcher puts on
// the root window, maybe long after the program started (a screen reader
// turned on later starts the bus on demand). The module is loaded once the
// bus is announced, and the tree served from then on. Until then the
// program learns of the root window's property changes, and, when the root
// window did not name the bus at start, of the session bus's word on
// assistive technology (accessibility_status.h); nothing else is done: no
// polling.
class X11AccessibilityWatch {
 public:
  X11AccessibilityWatch(X11Connection& connection, Accessibility& accessibility)
      : connection_(connection), accessibility_(accessibility) {}
  // At start: the bus now if it is announced, else the watch on the root.
  void start();
  // A property of the root window changed.
  void rootPropertyChanged(const XPropertyEvent& event);

 private:
  void attach();

  X11Connection& connection_;
  Accessibility& accessibility_;
  bool watching_ = false;
};

}  // namespace forms
