// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The top-level windows of the X11 back end: their properties for the
// window manager, the focus among their buttons and the keys.
#include "x11_toplevel.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <utility>

#include "system_colours.h"
#include "x11_accessibility.h"
#include "x11_errors.h"
#include "x11_text.h"

namespace forms {

X11TopLevel::~X11TopLevel() { destroyWindow(); }

void X11TopLevel::createWindow(const Rect& outer, int width, int height, const std::string& title,
                               bool resizable, AccessibleRole role) {
  Display* d = connection_.display();
  title_ = validUtf8(title);
  XSetWindowAttributes a{};
  // The server fills every exposed part with the button face, so any
  // repaint (an exposure, a resize, unmapping and mapping again) wipes what
  // was drawn, as the Windows class background does.
  a.background_pixel = connection_.systemPixel(kButtonFaceColour);
  a.border_pixel = 0;
  a.bit_gravity = ForgetGravity;
  a.backing_store = NotUseful;
  a.colormap = connection_.colormap();
  a.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask | FocusChangeMask |
                 KeymapStateMask | PropertyChangeMask;
  window_ = XCreateWindow(
      d, connection_.root(), outer.left, outer.top, unsigned(width), unsigned(height), 0, connection_.depth(),
      InputOutput, connection_.visual(),
      CWBackPixel | CWBorderPixel | CWBitGravity | CWBackingStore | CWColormap | CWEventMask, &a);

  // Where and how big, for the window manager: the position is the outer
  // corner of the frame (north-west gravity).
  XSizeHints size{};
  size.flags = PPosition | PSize | PWinGravity;
  size.x = outer.left;
  size.y = outer.top;
  size.width = width;
  size.height = height;
  size.win_gravity = NorthWestGravity;
  if (!resizable) {
    size.flags |= PMinSize | PMaxSize;
    size.min_width = size.max_width = width;
    size.min_height = size.max_height = height;
  }
  XWMHints wm{};
  wm.flags = InputHint | StateHint | WindowGroupHint;
  wm.input = True;
  wm.initial_state = NormalState;
  wm.window_group = connection_.groupLeader();
  // Also WM_CLIENT_MACHINE and WM_LOCALE_NAME.
  XSetWMProperties(d, window_, nullptr, nullptr, nullptr, 0, &size, &wm, nullptr);
  connection_.setWindowClass(window_);
  connection_.setWindowName(window_, title_);
  connection_.setIconName(window_, title_);

  const X11Connection::Atoms& atom = connection_.atoms();
  // Closing through the window manager, and its pings, answered by the
  // event loop, which tell it that the program is alive.
  Atom protocols[] = {atom.wmDeleteWindow, atom.netWmPing};
  XSetWMProtocols(d, window_, protocols, int(std::size(protocols)));
  Window leader = connection_.groupLeader();
  XChangeProperty(d, window_, atom.wmClientLeader, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&leader), 1);
  long pid = long(getpid());
  XChangeProperty(d, window_, atom.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  Atom type = resizable ? atom.netWmWindowTypeNormal : atom.netWmWindowTypeDialog;
  XChangeProperty(d, window_, atom.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&type), 1);
  const std::vector<long>& icon = connection_.icon();
  if (!icon.empty())
    XChangeProperty(d, window_, atom.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(icon.data()), int(icon.size()));
  loop_.addTarget(window_, *this, *this);
  accessible_ = loop_.accessibility().add(nullptr, role, title_, x11Place(connection_, window_, window_, 0));
}

X11PushButton& X11TopLevel::addPushButton(const Rect& bounds, std::string caption,
                                          std::function<void()> clicked) {
  buttons_.push_back(std::make_unique<X11PushButton>(connection_, loop_, *this, bounds, std::move(caption),
                                                     std::move(clicked)));
  return *buttons_.back();
}

void X11TopLevel::show(Time userTime) {
  if (!window_) return;
  focus_ = buttons_.empty() ? -1 : 0;
  refreshFocus();
  if (userTime != CurrentTime) setUserTime(userTime);
  XMapRaised(connection_.display(), window_);
  loop_.accessibility().setShowing(accessible_);
}

void X11TopLevel::setUserTime(Time time) {
  long value = long(time);
  XChangeProperty(connection_.display(), window_, connection_.atoms().netWmUserTime, XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
}

void X11TopLevel::focusButton(X11PushButton& button) {
  for (std::size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i].get() == &button) focus_ = int(i);
  refreshFocus();
}

void X11TopLevel::refreshFocus() {
  for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setFocus(int(i) == focus_, active_);
}

// The next button in the order they were added, round; with one button the
// focus stays where it is.
void X11TopLevel::moveFocus(int step) {
  if (buttons_.empty() || focus_ < 0) return;
  int n = int(buttons_.size());
  focus_ = ((focus_ + step) % n + n) % n;
  refreshFocus();
}

void X11TopLevel::destroyWindow() {
  if (!window_) return;
  destroying_ = true;
  releaseControls();  // their drawables go before the window they draw on
  focus_ = -1;        // the buttons have gone with them
  loop_.accessibility().remove(accessible_);
  accessible_ = nullptr;
  loop_.removeTarget(window_);
  XDestroyWindow(connection_.display(), window_);
  window_ = 0;
  active_ = false;
}

void X11TopLevel::handleKey(const XKeyEvent& event, bool press, bool repeat) {
  KeySym key = XLookupKeysym(const_cast<XKeyEvent*>(&event), 0);
  // A key with Alt down is a system key, as on Windows: pressed, it is the
  // window manager's (Alt+F4 and the like); released, it is not the
  // button's release either, so a Space held across an Alt stays pressed
  // until the next Space, whose release clicks.
  if (event.state & Mod1Mask) return;
  if (press && (key == XK_Tab || key == XK_ISO_Left_Tab)) {
    moveFocus((event.state & ShiftMask) || key == XK_ISO_Left_Tab ? -1 : 1);
    return;
  }
  if (press && !repeat && keyPressed(key)) return;
  if (focus_ < 0) return;
  X11PushButton& button = *buttons_[std::size_t(focus_)];
  if (press) button.keyPressed(key, repeat);
  else button.keyReleased(key);
}

void X11TopLevel::onFocus(const XFocusChangeEvent& event) {
  // A keyboard grab (the window manager's Alt+Tab and the like) leaves the
  // window active and its focus mark where it is, but the keys go to the
  // grabbing client meanwhile: a key held now is released there, so it no
  // longer presses the button, as when the window loses the focus.
  if (event.mode == NotifyGrab || event.mode == NotifyUngrab) {
    if (event.type == FocusOut && event.mode == NotifyGrab)
      for (auto& button : buttons_) button->cancelKeys();
    return;
  }
  // Focus going to a window inside this one stays with it.
  bool in = event.type == FocusIn || event.detail == NotifyInferior;
  if (in == active_) return;
  active_ = in;
  loop_.accessibility().setActive(accessible_, active_);
  if (!in)
    for (auto& button : buttons_) button->cancelKeys();
  refreshFocus();
}

void X11TopLevel::handleEvent(const XEvent& event) {
  const X11Connection::Atoms& atom = connection_.atoms();
  switch (event.type) {
    case ClientMessage:
      if (event.xclient.message_type == atom.wmProtocols && event.xclient.format == 32 &&
          Atom(event.xclient.data.l[0]) == atom.wmDeleteWindow)
        closeRequested();
      break;
    case FocusIn:
    case FocusOut: onFocus(event.xfocus); break;
    case MapNotify:
      // A window manager gives the keyboard to the windows it maps, and
      // after an unmap and a map; without one nobody does, so the window
      // takes it itself, as of the map (the event carries no time: it is
      // read from the server).
      if (event.xmap.window == window_ && !connection_.windowManagerRunning())
        connection_.focusWindow(window_, connection_.serverTime(window_));
      break;
    case ConfigureNotify:
      if (event.xconfigure.window == window_) resized(event.xconfigure.width, event.xconfigure.height);
      break;
    case DestroyNotify:
      if (event.xdestroywindow.window == window_ && !destroying_)
        x11WindowLost("the window \"" + title_ + "\"");
      break;
  }
}

}  // namespace forms
