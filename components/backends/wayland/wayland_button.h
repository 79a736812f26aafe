// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The push button of the Wayland back end.
#pragma once

#include <xkbcommon/xkbcommon.h>

#include <functional>
#include <string>

#include "backend.h"

namespace forms {

class WaylandTopLevel;

// A push button drawn by the back end in its top-level's client area, as
// the X11 back end draws its own: face, bevel, caption centred, focus
// mark, pressed look. The mouse clicks it on a release inside it; its
// top-level passes it the pointer and, while it has the focus, the keys.
class WaylandPushButton {
 public:
  WaylandPushButton(WaylandTopLevel& owner, const Rect& bounds, std::string caption,
                    std::function<void()> clicked);
  // Accessibility: the button's node goes with it (the X11 back end's
  // X11Accessibility::remove in ~X11PushButton).
  ~WaylandPushButton() = default;
  WaylandPushButton(const WaylandPushButton&) = delete;
  WaylandPushButton& operator=(const WaylandPushButton&) = delete;

  // Whether (x, y), in the window's client coordinates, is on the button.
  bool contains(double x, double y) const;

  // Whether it is its window's focused control, and whether that window
  // is active: the focus mark shows when both are true.
  void setFocus(bool focused, bool windowActive);
  // Keys while it has the focus; `repeat` for a held key's repeat.
  void keyPressed(xkb_keysym_t key, bool repeat);
  void keyReleased(xkb_keysym_t key);
  // The window lost the keyboard: a held Space no longer clicks.
  void cancelKeys();
  // The left mouse button went down on it, the pointer moved in or out
  // while it is held, and it came up, inside or not.
  void mousePressed();
  void mouseMoved(bool inside);
  void mouseReleased(bool inside);

  // Draws the button into its window's image, and puts it on the screen
  // unless the window is drawing itself whole.
  void paint(bool present = true);

 private:
  void click();

  WaylandTopLevel& owner_;
  Rect bounds_;
  std::string caption_;
  std::function<void()> clicked_;
  bool focused_ = false, windowActive_ = false;
  bool mouseHeld_ = false, mouseInside_ = false, spaceHeld_ = false;
};

}  // namespace forms
