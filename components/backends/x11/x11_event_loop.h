// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
//
// The event loop of the X11 back end: each X event to the window it is for.
#pragma once

#include <bitset>
#include <vector>

#include "x11_accessibility.h"
#include "x11_connection.h"

namespace forms {

// Something that receives the X events of one window.
class X11EventTarget {
 public:
  virtual void handleEvent(const XEvent& event) = 0;

 protected:
  ~X11EventTarget() = default;
};

// A top-level window as the loop sees it: it has the keyboard focus, so it
// takes the keys of all its windows, and it is where the user acts.
class X11InputWindow {
 public:
  // `repeat` for a held key's auto-repeat.
  virtual void handleKey(const XKeyEvent& event, bool press, bool repeat) = 0;
  // The time of the user's last action in the window (a press).
  virtual void setUserTime(Time time) = 0;

 protected:
  ~X11InputWindow() = default;
};

// Hands each event to the window it is for, and keeps what the windows
// learn from the stream of events: the keys that are down (to tell a held
// key's repeats), the time of the user's last action, and which top-level
// takes input while a message box is open. It answers the window manager's
// pings itself, so that they are answered whatever the program is doing.
class X11EventLoop {
 public:
  explicit X11EventLoop(X11Connection& connection) : connection_(connection) {}
  X11EventLoop(const X11EventLoop&) = delete;
  X11EventLoop& operator=(const X11EventLoop&) = delete;

  // The windows of the program: each with the object that handles its
  // events and the top-level it belongs to, which takes its keys.
  void addTarget(Window window, X11EventTarget& target, X11InputWindow& topLevel);
  void removeTarget(Window window);
  // Whether `window` is one of ours that the program has not destroyed.
  bool ownsWindow(XID window) const;

  // The time of the last event that carried one: the user's action that the
  // program is answering. The server's time (read on `window`) when there
  // was none.
  Time eventTime(Window window);
  Time lastEventTime() const { return eventTime_; }

  // What assistive technologies are told: the windows tell the tree about
  // themselves; once the accessibility bus is there, the loop serves its
  // side too. The watch learns of the root window's changes, which may
  // announce the bus.
  void setAccessibility(Accessibility& accessibility, X11AccessibilityWatch& watch) {
    accessibility_ = &accessibility;
    accessibilityWatch_ = &watch;
  }
  AccessibleTree& accessibility() const { return accessibility_->tree(); }

  // Handles events until `done()` says so.
  template <typename Done>
  void runUntil(Done done) {
    while (!done()) {
      if (accessibility_ && accessibility_->waiting() && !XPending(connection_.display())) {
        waitWithAccessibility();
        continue;
      }
      XEvent event;
      XNextEvent(connection_.display(), &event);
      dispatch(event);
    }
  }
  // Handles events until `done()` says so with `box` the only top-level
  // taking input; the one before takes it again afterwards.
  template <typename Done>
  void runModal(X11InputWindow& box, Done done) {
    struct Scope {
      X11InputWindow*& modal;
      X11InputWindow* outer;
      ~Scope() { modal = outer; }
    } scope{modal_, modal_};
    modal_ = &box;
    runUntil(done);
  }

 private:
  struct Target {
    Window window;
    X11EventTarget* target;
    X11InputWindow* topLevel;
  };

  void dispatch(XEvent& event);
  // One wait on the X connection and the accessibility bus's descriptors
  // together, then what the bus has is handled.
  void waitWithAccessibility();
  bool trackKey(XEvent& event);
  bool answerPing(const XEvent& event);

  X11Connection& connection_;
  Accessibility* accessibility_ = nullptr;
  X11AccessibilityWatch* accessibilityWatch_ = nullptr;
  std::vector<Target> targets_;
  X11InputWindow* modal_ = nullptr;  // the open message box: the only window taking input
  std::bitset<256> keysDown_;        // to tell a held key's repeats from new presses
  Time eventTime_ = CurrentTime;     // of the last event that carried a time
};

}  // namespace forms
