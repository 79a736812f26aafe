// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
//
// Where a window's node is, and the watch for the accessibility bus.
#include "x11_accessibility.h"

#include <cstdlib>

namespace forms {

std::function<std::optional<Rect>(AccessibleCoords)> x11Place(X11Connection& connection, Window window,
                                                              Window topLevel, Window parent,
                                                              std::optional<Rect> area) {
  Display* d = connection.display();
  Window root = connection.root();
  return [=](AccessibleCoords coords) -> std::optional<Rect> {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(d, window, &attributes)) return std::nullopt;
    Rect r = area.value_or(Rect{0, 0, attributes.width, attributes.height});
    Window reference = coords == AccessibleCoords::Window             ? topLevel
                       : coords == AccessibleCoords::Parent && parent ? parent
                                                                      : root;
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(d, window, reference, r.left, r.top, &x, &y, &child);
    return Rect{x, y, r.width, r.height};
  };
}

namespace {

// Whether the launcher names the bus on the root window, asked without
// starting anything.
bool announcedOnRoot(X11Connection& connection) {
  Atom type = None;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(connection.display(), connection.root(), connection.atoms().atSpiBus, 0, 0, False,
                         AnyPropertyType, &type, &format, &count, &after, &data) != Success)
    return false;
  if (data) XFree(data);
  return type != None;
}

}  // namespace

void X11AccessibilityWatch::start() {
  if (!accessibilityModuleBuilt()) return;
  accessibility_.attachIfNamed();
  if (accessibility_.attached()) return;
  // Watched before it is read, so that a bus announced in between is not
  // missed.
  XSelectInput(connection_.display(), connection_.root(), PropertyChangeMask);
  watching_ = true;
  if (announcedOnRoot(connection_)) attach();
  // A bus that the root window does not name may still be there.
  if (!accessibility_.attached()) accessibility_.watchSessionBus();
}

void X11AccessibilityWatch::rootPropertyChanged(const XPropertyEvent& event) {
  if (!watching_ || event.atom != connection_.atoms().atSpiBus || event.state != PropertyNewValue) return;
  attach();
}

// Once on the bus, the root's changes are no longer wanted.
void X11AccessibilityWatch::attach() {
  if (!accessibility_.attach() || !watching_) return;
  XSelectInput(connection_.display(), connection_.root(), NoEventMask);
  watching_ = false;
}

}  // namespace forms
