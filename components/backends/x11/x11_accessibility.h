// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
//
// What the X11 back end tells assistive technologies (a screen reader, an
// automation tool) about its windows: a tree of nodes, one for each window
// and control, with their names, places, focus and the presses a push
// button takes. The desktop's accessibility bus (AT-SPI) is reached through
// ATK and its bridge, in the room atk/; without that bus, or in a build
// without ATK, there is no such object and the windows tell nobody.
#pragma once

#include <poll.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "x11_connection.h"

namespace forms {

// One node of the tree, owned by the accessibility object.
class X11Accessible;

class X11Accessibility {
 public:
  enum class Role { Frame, Alert, PushButton, Label, Canvas };

  virtual ~X11Accessibility() = default;

  // The event loop's wait: the file descriptors to wait on besides the X
  // connection's are appended to `fds`, and `timeout` (milliseconds, -1
  // for none) may be cut short.
  virtual void prepare(std::vector<pollfd>& fds, int& timeout) = 0;
  // After the wait, with the descriptors `prepare` added at `first` on:
  // what is ready is handled (requests from the bus, timers, and the
  // presses asked for).
  virtual void dispatch(const std::vector<pollfd>& fds, std::size_t first) = 0;

  // A node for `window` (an X window of ours) under `parent` (none for a
  // top-level window). `area`, in `window`'s coordinates, when the node is
  // only part of the window (the drawing area); `press`, for a push
  // button: what its action does, run from the event loop, never from
  // inside the bus's request.
  virtual X11Accessible* add(X11Accessible* parent, Role role, const std::string& name, Window window,
                             std::optional<Rect> area = std::nullopt, std::function<void()> press = {}) = 0;
  // The node goes, with the nodes under it.
  virtual void remove(X11Accessible* node) = 0;
  // A top-level window shown; whether it has the keyboard.
  virtual void shown(X11Accessible* node) = 0;
  virtual void setActive(X11Accessible* node, bool active) = 0;
  // Whether a control has the focus in a window that has the keyboard.
  virtual void setFocused(X11Accessible* node, bool focused) = 0;
};

// The accessibility of the program on the desktop's accessibility bus, when
// there is one (AT_SPI_BUS_ADDRESS, or the AT_SPI_BUS property that the
// bus's launcher puts on the root window): the ATK module, loaded then
// (beside the program, or in its installed folder). Nothing otherwise, and
// nothing in a build without ATK or where the module cannot be loaded.
std::unique_ptr<X11Accessibility> x11OpenAccessibility(X11Connection& connection);

// What the module (linedraw-atk.so) exports: the accessibility of the
// program named `name` on `display`, or nothing.
extern "C" {
using X11AccessibilityOpen = X11Accessibility* (*)(Display* display, Window root, const char* name);
}
inline constexpr char kX11AccessibilityEntry[] = "linedraw_atk_open";

}  // namespace forms
