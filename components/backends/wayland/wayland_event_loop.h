// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The event loop of the Wayland back end: the compositor's events to the
// windows they are for.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <vector>

#include "accessibility.h"
#include "wayland_connection.h"

struct wl_surface;

namespace forms {

class WaylandSeat;

// A top-level window as the input sees it.
class WaylandInputWindow {
 public:
  // The pointer over the window's client area at (x, y) in the program's
  // pixels, and its left button.
  virtual void pointerMoved(double x, double y) = 0;
  virtual void pointerLeft() = 0;
  virtual void pointerButton(bool press) = 0;
  // A key while the window has the keyboard; `repeat` for a held key's
  // repeat; `alt` and `shift` whether those are down.
  virtual void key(xkb_keysym_t key, bool press, bool repeat, bool alt, bool shift) = 0;
  // The keyboard went elsewhere: a held key no longer presses anything.
  virtual void keyboardLeft() = 0;

 protected:
  ~WaylandInputWindow() = default;
};

// Waits for the compositor's events and hands them on, and keeps which
// top-level takes input while a message box is open.
class WaylandEventLoop {
 public:
  explicit WaylandEventLoop(WaylandConnection& connection);
  ~WaylandEventLoop();
  WaylandEventLoop(const WaylandEventLoop&) = delete;
  WaylandEventLoop& operator=(const WaylandEventLoop&) = delete;

  // The program's windows, by their surfaces.
  void addWindow(wl_surface* surface, WaylandInputWindow& window);
  void removeWindow(wl_surface* surface);
  // The window of `surface` if it is ours (the frame library's surfaces are
  // not), whether or not it takes input now.
  WaylandInputWindow* window(wl_surface* surface) const;
  // Whether `window` is one of ours that is still there.
  bool hasWindow(const WaylandInputWindow* window) const;
  // Whether `window` takes input: while a message box is open only it does.
  bool takesInput(const WaylandInputWindow* window) const { return !modal_ || modal_ == window; }

  // What assistive technologies are told: the windows tell the tree about
  // themselves; once the accessibility bus is there, or the session bus is
  // asked about it, the loop waits on their descriptors too.
  void setAccessibility(Accessibility& accessibility) { accessibility_ = &accessibility; }
  AccessibleTree& accessibility() const { return accessibility_->tree(); }

  // Handles events until `done()` says so.
  template <typename Done>
  void runUntil(Done done) {
    while (!done()) dispatchOnce();
  }
  // Handles events until `done()` says so with `box` the only top-level
  // taking input; the one before takes it again afterwards.
  template <typename Done>
  void runModal(WaylandInputWindow& box, Done done) {
    struct Scope {
      WaylandInputWindow*& modal;
      WaylandInputWindow* outer;
      ~Scope() { modal = outer; }
    } scope{modal_, modal_};
    modal_ = &box;
    runUntil(done);
  }

 private:
  // One wait for the compositor or a held key's repeat, then what came is
  // handled.
  void dispatchOnce();

  WaylandConnection& connection_;
  std::unique_ptr<WaylandSeat> seat_;
  struct Target {
    wl_surface* surface;
    WaylandInputWindow* window;
  };
  std::vector<Target> targets_;
  WaylandInputWindow* modal_ = nullptr;
  Accessibility* accessibility_ = nullptr;
};

}  // namespace forms
