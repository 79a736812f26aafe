// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The push button of the X11 back end.
#pragma once

#include <functional>
#include <string>

#include "x11_connection.h"
#include "x11_event_loop.h"

namespace forms {

class X11TopLevel;

// A push button in a child window of its own, painted by the back end: face,
// bevel, caption centred, focus mark, pressed look. The mouse clicks it on a
// release inside it; its top-level passes it the keys while it has the focus.
class X11PushButton final : public X11EventTarget {
 public:
  X11PushButton(X11Connection& connection, X11EventLoop& loop, X11TopLevel& owner, const Rect& bounds,
                std::string caption, std::function<void()> clicked);
  ~X11PushButton();
  X11PushButton(const X11PushButton&) = delete;
  X11PushButton& operator=(const X11PushButton&) = delete;

  Window window() const { return window_; }

  // Whether it is its window's focused control, and whether that window has
  // the keyboard: the focus mark shows when both are true.
  void setFocus(bool focused, bool windowActive);
  // Keys while it has the focus; `repeat` for a held key's auto-repeat.
  void keyPressed(KeySym key, bool repeat);
  void keyReleased(KeySym key);
  // The window lost the keyboard: a held Space no longer clicks.
  void cancelKeys();

  void handleEvent(const XEvent& event) override;

 private:
  void paint();
  void click();

  X11Connection& connection_;
  X11EventLoop& loop_;
  X11TopLevel& owner_;
  Window window_ = 0;
  AccessibleNode* accessible_ = nullptr;
  GC gc_ = nullptr;
  XftDraw* draw_ = nullptr;
  int width_, height_;  // in program pixels; its window is scale times that
  std::string caption_;
  std::function<void()> clicked_;
  bool focused_ = false, windowActive_ = false;
  bool mouseHeld_ = false, mouseInside_ = false, spaceHeld_ = false;
  // Set by the first exposure: before it the button is not on the screen.
  bool exposed_ = false;
};

}  // namespace forms
