// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
//
// The event loop: each X event to the window it is for, the keys' record,
// the user's time, the window manager's pings and the modal filter of an
// open message box.
#include "x11_event_loop.h"

#include <poll.h>

#include <algorithm>

namespace forms {

void X11EventLoop::addTarget(Window window, X11EventTarget& target, X11InputWindow& topLevel) {
  targets_.push_back(Target{window, &target, &topLevel});
}

void X11EventLoop::removeTarget(Window window) {
  std::erase_if(targets_, [&](const Target& t) { return t.window == window; });
}

bool X11EventLoop::ownsWindow(XID window) const {
  return std::any_of(targets_.begin(), targets_.end(), [&](const Target& t) { return t.window == window; });
}

Time X11EventLoop::eventTime(Window window) {
  return eventTime_ != CurrentTime ? eventTime_ : connection_.serverTime(window);
}

namespace {

// The time an event carries, or CurrentTime.
Time timeOf(const XEvent& event, const X11Connection::Atoms& atoms) {
  switch (event.type) {
    case KeyPress:
    case KeyRelease: return event.xkey.time;
    case ButtonPress:
    case ButtonRelease: return event.xbutton.time;
    case MotionNotify: return event.xmotion.time;
    case EnterNotify:
    case LeaveNotify: return event.xcrossing.time;
    case PropertyNotify: return event.xproperty.time;
    case ClientMessage:
      // The window manager's WM_DELETE_WINDOW carries the time of the
      // user's action in its second field.
      if (event.xclient.message_type == atoms.wmProtocols && event.xclient.format == 32)
        return Time(event.xclient.data.l[1]);
      return CurrentTime;
  }
  return CurrentTime;
}

}  // namespace

// Whether a key press is a held key's auto-repeat; keeps the record of the
// keys that are down.
bool X11EventLoop::trackKey(XEvent& event) {
  unsigned code = event.xkey.keycode & 0xFF;
  if (event.type == KeyPress) {
    bool repeat = keysDown_[code];
    keysDown_[code] = true;
    return repeat;
  }
  // Without detectable auto-repeat a held key sends a release and a press
  // with the same time stamp: that release is no release.
  Display* d = connection_.display();
  if (!connection_.detectableRepeat() && XEventsQueued(d, QueuedAfterReading)) {
    XEvent next;
    XPeekEvent(d, &next);
    if (next.type == KeyPress && next.xkey.keycode == event.xkey.keycode && next.xkey.time == event.xkey.time)
      return true;
  }
  keysDown_[code] = false;
  return false;
}

void X11EventLoop::waitWithAccessibility() {
  std::vector<pollfd> fds{pollfd{ConnectionNumber(connection_.display()), POLLIN, 0}};
  int timeout = -1;
  accessibility_->prepare(fds, timeout);
  // Interrupted by a signal, it handles nothing and the loop comes back.
  poll(fds.data(), nfds_t(fds.size()), timeout);
  accessibility_->dispatch(fds, 1);
}

// A window manager's ping goes back to the root window at once (EWMH),
// a message box open or not.
bool X11EventLoop::answerPing(const XEvent& event) {
  const X11Connection::Atoms& atoms = connection_.atoms();
  if (event.type != ClientMessage || event.xclient.message_type != atoms.wmProtocols ||
      event.xclient.format != 32 || Atom(event.xclient.data.l[0]) != atoms.netWmPing)
    return false;
  XEvent pong = event;
  pong.xclient.window = connection_.root();
  XSendEvent(connection_.display(), connection_.root(), False,
             SubstructureNotifyMask | SubstructureRedirectMask, &pong);
  XFlush(connection_.display());
  return true;
}

void X11EventLoop::dispatch(XEvent& event) {
  if (Time time = timeOf(event, connection_.atoms()); time != CurrentTime) eventTime_ = time;
  bool repeat = false;
  switch (event.type) {
    case KeymapNotify:
      // Sent after the focus comes in: the keys down at that moment.
      for (unsigned code = 0; code < 256; ++code)
        keysDown_[code] = event.xkeymap.key_vector[code / 8] >> (code % 8) & 1;
      return;
    case KeyPress:
    case KeyRelease:
      repeat = trackKey(event);
      if (event.type == KeyRelease && repeat) return;
      break;
  }
  if (event.type == PropertyNotify && event.xproperty.window == connection_.root()) {
    if (accessibilityWatch_) accessibilityWatch_->rootPropertyChanged(event.xproperty);
    return;
  }
  auto it = std::find_if(targets_.begin(), targets_.end(),
                         [&](const Target& t) { return t.window == event.xany.window; });
  if (it == targets_.end()) return;
  Target target = *it;
  if (answerPing(event)) return;
  // While a message box is open, the other windows take no input.
  if (modal_ && target.topLevel != modal_) {
    switch (event.type) {
      case KeyPress:
      case KeyRelease:
      case ButtonPress:
      case ButtonRelease:
      case EnterNotify:
      case LeaveNotify:
      case ClientMessage: return;
    }
  }
  switch (event.type) {
    case KeyPress:
    case ButtonPress:
      // The user's action in the window, published for the window
      // manager's focus-stealing prevention.
      target.topLevel->setUserTime(eventTime_);
      break;
  }
  if (event.type == KeyPress || event.type == KeyRelease)
    target.topLevel->handleKey(event.xkey, event.type == KeyPress, repeat);
  else target.target->handleEvent(event);
}

}  // namespace forms
