// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// A top-level window of the X11 back end: a form's or the message box's.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "x11_button.h"
#include "x11_connection.h"
#include "x11_event_loop.h"

namespace forms {

// A top-level window with push buttons: its properties for the window
// manager, the focus among its buttons, the keys, closing through the window
// manager, and the end of the window.
class X11TopLevel : public X11EventTarget, public X11InputWindow {
 public:
  X11TopLevel(X11Connection& connection, X11EventLoop& loop) : connection_(connection), loop_(loop) {}
  virtual ~X11TopLevel();
  X11TopLevel(const X11TopLevel&) = delete;
  X11TopLevel& operator=(const X11TopLevel&) = delete;

  Window window() const { return window_; }
  bool active() const { return active_; }
  // The window's node for assistive technologies (none off the bus).
  AccessibleNode* accessible() const { return accessible_; }
  // Maps the window and gives the focus to its first button, the first one
  // added (the core adds them in tab order). `userTime` is the time of the
  // user's action that brought the window, if any: a window manager that
  // prevents focus stealing gives the keyboard to a window as new as that.
  void show(Time userTime = CurrentTime);
  // _NET_WM_USER_TIME: the time of the user's last action in the window.
  void setUserTime(Time time) override;
  // Gives the focus back to the control that had it (a click focuses).
  void focusButton(X11PushButton& button);
  // Destroys the X window (and its children) now; safe to call twice.
  void destroyWindow();

  void handleEvent(const XEvent& event) override;
  // Keys come to the top-level, which has the keyboard focus, and go on to
  // the focused button; `repeat` for a held key's auto-repeat.
  void handleKey(const XKeyEvent& event, bool press, bool repeat) override;

 protected:
  // Makes the top-level X window: hidden, with the usual properties.
  void createWindow(const Rect& outer, int width, int height, const std::string& title, bool resizable,
                    AccessibleRole role);
  // Buttons take the focus in the order they are added.
  X11PushButton& addPushButton(const Rect& bounds, std::string caption, std::function<void()> clicked);

  // The window manager asks the window to close.
  virtual void closeRequested() = 0;
  // Frees what draws on the window's children, just before it is destroyed.
  virtual void releaseControls() { buttons_.clear(); }
  // A key the buttons do not take (Escape, ...); true when used.
  virtual bool keyPressed(KeySym /*key*/) { return false; }
  virtual void resized(int /*width*/, int /*height*/) {}

  X11Connection& connection_;
  X11EventLoop& loop_;
  Window window_ = 0;
  std::vector<std::unique_ptr<X11PushButton>> buttons_;

 private:
  void onFocus(const XFocusChangeEvent& event);
  void moveFocus(int step);
  void refreshFocus();

  std::string title_;
  AccessibleNode* accessible_ = nullptr;
  int focus_ = -1;       // index into buttons_
  bool active_ = false;  // has the keyboard
  bool destroying_ = false;
};

}  // namespace forms
