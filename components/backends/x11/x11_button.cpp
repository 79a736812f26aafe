// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The push button: a child window painted like a classic desktop button.
#include <X11/keysym.h>

#include <utility>

#include "system_colours.h"
#include "x11_accessibility.h"
#include "x11_button.h"
#include "x11_errors.h"
#include "x11_text.h"
#include "x11_toplevel.h"

namespace forms {

X11PushButton::X11PushButton(X11Connection& connection, X11EventLoop& loop, X11TopLevel& owner,
                             const Rect& bounds, std::string caption, std::function<void()> clicked)
    : connection_(connection),
      loop_(loop),
      owner_(owner),
      width_((x11Extent(bounds.width))),
      height_((x11Extent(bounds.height))),
      caption_(buttonLabel(validUtf8(caption))),
      clicked_(std::move(clicked)) {
  Display* d = connection_.display();
  XSetWindowAttributes a{};
  a.background_pixel = connection_.systemPixel(kButtonFaceColour);
  a.bit_gravity = ForgetGravity;
  a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask |
                 StructureNotifyMask;
  window_ = XCreateWindow(d, owner.window(), x11Coordinate(bounds.left), x11Coordinate(bounds.top),
                          unsigned(width_), unsigned(height_), 0, connection_.depth(), InputOutput,
                          connection_.visual(), CWBackPixel | CWBitGravity | CWEventMask, &a);
  // Its caption as the window's name, so that a window list tells the
  // controls apart.
  connection_.setWindowName(window_, validUtf8(caption));
  XGCValues v{};
  v.graphics_exposures = False;
  gc_ = XCreateGC(d, window_, GCGraphicsExposures, &v);
  draw_ = XftDrawCreate(d, window_, connection_.visual(), connection_.colormap());
  loop_.addTarget(window_, *this, owner_);
  // A button of no size has no window on the screen but still takes the
  // focus and its keys, as on Windows.
  if (bounds.width > 0 && bounds.height > 0) XMapWindow(d, window_);
  // Its action is a click, as the mouse's.
  accessible_ = loop_.accessibility().add(owner.accessible(), AccessibleRole::PushButton, caption_,
                                          x11Place(connection_, window_, owner.window(), owner.window()),
                                          [this] { click(); });
}

X11PushButton::~X11PushButton() {
  // The window itself goes with its top-level's.
  loop_.accessibility().remove(accessible_);
  loop_.removeTarget(window_);
  if (draw_) XftDrawDestroy(draw_);
  if (gc_) XFreeGC(connection_.display(), gc_);
}

void X11PushButton::setFocus(bool focused, bool windowActive) {
  if (focused == focused_ && windowActive == windowActive_) return;
  focused_ = focused;
  windowActive_ = windowActive;
  paint();
  loop_.accessibility().setFocused(accessible_, focused && windowActive);
}

void X11PushButton::keyPressed(KeySym key, bool repeat) {
  if (repeat) return;  // a held key presses once
  if (key == XK_space) {
    if (!spaceHeld_) {
      spaceHeld_ = true;
      paint();
    }
  } else if (key == XK_Return || key == XK_KP_Enter) {
    click();
  }
}

void X11PushButton::keyReleased(KeySym key) {
  if (key != XK_space || !spaceHeld_) return;
  spaceHeld_ = false;
  paint();
  click();
}

void X11PushButton::cancelKeys() {
  if (!spaceHeld_) return;
  spaceHeld_ = false;
  paint();
}

void X11PushButton::handleEvent(const XEvent& event) {
  switch (event.type) {
    case Expose:
      exposed_ = true;
      if (event.xexpose.count == 0) paint();
      break;
    case ButtonPress:
      if (event.xbutton.button != Button1) break;
      // The pointer stays with this window until the release (the implicit
      // grab), so the release and the crossings below come here.
      mouseHeld_ = mouseInside_ = true;
      owner_.focusButton(*this);
      paint();
      break;
    case ButtonRelease: {
      if (event.xbutton.button != Button1 || !mouseHeld_) break;
      const XButtonEvent& b = event.xbutton;
      bool inside = b.x >= 0 && b.y >= 0 && b.x < width_ && b.y < height_;
      mouseHeld_ = mouseInside_ = false;
      paint();
      if (inside) click();
      break;
    }
    case EnterNotify:
    case LeaveNotify:
      if (mouseHeld_) {
        mouseInside_ = event.type == EnterNotify;
        paint();
      }
      break;
    case DestroyNotify:
      if (event.xdestroywindow.window == window_) x11WindowLost("a button's window");
      break;
  }
}

void X11PushButton::click() {
  // The handler may open a message box and run events meanwhile; nothing of
  // this object is touched after it.
  std::function<void()> clicked = clicked_;
  clicked();
}

void X11PushButton::paint() {
  // Drawing before the first exposure is lost, and it would render the
  // caption's glyphs while the window waits to be mapped: the exposure
  // paints the button anyway.
  if (!exposed_) return;
  Display* d = connection_.display();
  const int w = width_, h = height_;
  const bool pressed = (mouseHeld_ && mouseInside_) || spaceHeld_;
  auto colour = [&](int index) { XSetForeground(d, gc_, connection_.systemPixel(index)); };
  auto line = [&](int x0, int y0, int x1, int y1) { XDrawLine(d, window_, gc_, x0, y0, x1, y1); };

  colour(kButtonFaceColour);
  XFillRectangle(d, window_, gc_, 0, 0, unsigned(w), unsigned(h));
  if (pressed) {
    // Sunken flat: a dark frame with the shadow inside it.
    colour(kDarkShadowColour);
    XDrawRectangle(d, window_, gc_, 0, 0, unsigned(w - 1), unsigned(h - 1));
    colour(kButtonShadowColour);
    if (w > 2 && h > 2) XDrawRectangle(d, window_, gc_, 1, 1, unsigned(w - 3), unsigned(h - 3));
  } else {
    // Raised: light from the top left, two pixels of bevel.
    colour(kButtonHighlightColour);
    line(0, 0, w - 2, 0);
    line(0, 0, 0, h - 2);
    colour(kDarkShadowColour);
    line(0, h - 1, w - 1, h - 1);
    line(w - 1, 0, w - 1, h - 1);
    colour(kButtonLightColour);
    line(1, 1, w - 3, 1);
    line(1, 1, 1, h - 3);
    colour(kButtonShadowColour);
    line(1, h - 2, w - 2, h - 2);
    line(w - 2, 1, w - 2, h - 2);
  }

  // The caption, centred; pushed one pixel down and right with the face.
  if (XftFont* font = connection_.font(); font && !caption_.empty()) {
    int shift = pressed ? 1 : 0;
    int x = (w - textWidth(d, font, caption_)) / 2 + shift;
    int y = (h - (font->ascent + font->descent)) / 2 + font->ascent + shift;
    XftDrawStringUtf8(draw_, &connection_.textColour(), font, x, y,
                      reinterpret_cast<const FcChar8*>(caption_.data()), int(caption_.size()));
  }

  // The focus mark: a dotted rectangle inside the bevel.
  if (focused_ && windowActive_ && w > 8 && h > 8) {
    static const char dots[] = {1, 1};
    colour(kButtonTextColour);
    XSetLineAttributes(d, gc_, 0, LineOnOffDash, CapButt, JoinMiter);
    XSetDashes(d, gc_, 0, dots, 2);
    XDrawRectangle(d, window_, gc_, 3, 3, unsigned(w - 7), unsigned(h - 7));
    XSetLineAttributes(d, gc_, 0, LineSolid, CapButt, JoinMiter);
  }
}

}  // namespace forms
