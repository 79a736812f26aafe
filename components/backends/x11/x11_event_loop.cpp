// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The event loop: each X event to the window it is for, the keys' record,
// and the modal filter of an open message box.
#include "x11_backend.h"

#include <algorithm>

#include "x11_form.h"
#include "x11_message_box.h"

namespace forms {

void X11Backend::addTarget(Window window, X11EventTarget& target, X11TopLevel& topLevel) {
  targets_.push_back(Target{window, &target, &topLevel});
}

void X11Backend::removeTarget(Window window) {
  std::erase_if(targets_, [&](const Target& t) { return t.window == window; });
}

bool X11Backend::ownsWindow(XID window) const {
  return std::any_of(targets_.begin(), targets_.end(),
                     [&](const Target& t) { return t.window == window; });
}

namespace {

// The time an event carries, or CurrentTime.
Time timeOf(const XEvent& event, const X11Backend::Atoms& atoms) {
  switch (event.type) {
    case KeyPress:
    case KeyRelease:
      return event.xkey.time;
    case ButtonPress:
    case ButtonRelease:
      return event.xbutton.time;
    case MotionNotify:
      return event.xmotion.time;
    case EnterNotify:
    case LeaveNotify:
      return event.xcrossing.time;
    case PropertyNotify:
      return event.xproperty.time;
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

void X11Backend::run(BackendForm& mainForm) {
  // The core hands back only forms this back end made.
  mainForm_ = &static_cast<X11Form&>(mainForm);
  mainForm_->show();
  runUntil([this] { return quit_; });
}

// Whether a key press is a held key's auto-repeat; keeps the record of the
// keys that are down.
bool X11Backend::trackKey(XEvent& event) {
  unsigned code = event.xkey.keycode & 0xFF;
  if (event.type == KeyPress) {
    bool repeat = keysDown_[code];
    keysDown_[code] = true;
    return repeat;
  }
  // Without detectable auto-repeat a held key sends a release and a press
  // with the same time stamp: that release is no release.
  if (!detectableRepeat_ && XEventsQueued(display_, QueuedAfterReading)) {
    XEvent next;
    XPeekEvent(display_, &next);
    if (next.type == KeyPress && next.xkey.keycode == event.xkey.keycode &&
        next.xkey.time == event.xkey.time)
      return true;
  }
  keysDown_[code] = false;
  return false;
}

void X11Backend::dispatch(XEvent& event) {
  if (Time time = timeOf(event, atoms_); time != CurrentTime) eventTime_ = time;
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
  auto it = std::find_if(targets_.begin(), targets_.end(),
                         [&](const Target& t) { return t.window == event.xany.window; });
  if (it == targets_.end()) return;
  Target target = *it;
  // A window manager's ping is answered whatever the program is doing,
  // a message box open or not (EWMH: back to the root window).
  if (event.type == ClientMessage && event.xclient.message_type == atoms_.wmProtocols &&
      event.xclient.format == 32 && Atom(event.xclient.data.l[0]) == atoms_.netWmPing) {
    XEvent pong = event;
    Window root = RootWindow(display_, screen_);
    pong.xclient.window = root;
    XSendEvent(display_, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &pong);
    XFlush(display_);
    return;
  }
  // The user's action in a window, for the window manager's focus-stealing
  // prevention.
  if ((event.type == KeyPress || event.type == ButtonPress) && !(modal_ && target.topLevel != modal_))
    target.topLevel->setUserTime(eventTime_);
  // While a message box is open, the other windows take no input.
  if (modal_ && target.topLevel != modal_) {
    switch (event.type) {
      case KeyPress:
      case KeyRelease:
      case ButtonPress:
      case ButtonRelease:
      case EnterNotify:
      case LeaveNotify:
      case ClientMessage:
        return;
    }
  }
  if (event.type == KeyPress || event.type == KeyRelease)
    target.topLevel->handleKey(event.xkey, event.type == KeyPress, repeat);
  else
    target.target->handleEvent(event);
}

}  // namespace forms
