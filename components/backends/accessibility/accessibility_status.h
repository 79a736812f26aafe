// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
//
// Whether the desktop wants assistive technologies, as its session bus
// says, and the news when that changes: the accessibility bus's launcher
// owns the name org.a11y.Bus there, and its org.a11y.Status properties
// IsEnabled and ScreenReaderEnabled say whether a screen reader or another
// assistive technology is on. A window system with no place of its own to
// announce the accessibility bus (Wayland) has only this; the X11 back end
// asks it when the root window does not name the bus.
//
// It is a module of its own (linedraw-status.so, libdbus): loaded only
// where it is asked, so that the other starts load no D-Bus library.
#pragma once

#include <poll.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace forms {

class AccessibilityStatus {
 public:
  virtual ~AccessibilityStatus() = default;
  // Whether assistive technology is wanted now.
  virtual bool wanted() const = 0;
  // The event loop's wait: the session bus's descriptor is appended to
  // `fds`, and `timeout` cut to 0 when messages are already in.
  virtual void prepare(std::vector<pollfd>& fds, int& timeout) = 0;
  // After the wait, with the descriptor at `index`: the news read.
  virtual void dispatch(const std::vector<pollfd>& fds, std::size_t index) = 0;
};

// The watch on the session bus; nothing when there is no session bus or
// no module. It never starts the accessibility bus's launcher. Without a
// session bus the module is not loaded at all.
std::unique_ptr<AccessibilityStatus> openAccessibilityStatus();

// The session bus's address: the session's, or the usual socket of the
// user's session; empty when there is neither. Never "autolaunch:", which
// would start a bus of the program's own.
std::string sessionBusAddress();

// What the module (linedraw-status.so) exports: the watch on the session
// bus at `address` (sessionBusAddress()).
extern "C" {
using AccessibilityStatusOpen = AccessibilityStatus* (*)(const char* address);
}
inline constexpr char kAccessibilityStatusEntry[] = "linedraw_status_open";

}  // namespace forms
