// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The push button: a child window painted like a classic desktop button.
#include <X11/keysym.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "button_look.h"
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
      width_(x11Extent(bounds.width)),
      height_(x11Extent(bounds.height)),
      caption_(buttonLabel(validUtf8(caption))),
      clicked_(std::move(clicked)) {
  Display* d = connection_.display();
  XSetWindowAttributes a{};
  a.background_pixel = connection_.systemPixel(kButtonFaceColour);
  a.bit_gravity = ForgetGravity;
  a.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | EnterWindowMask | LeaveWindowMask |
                 StructureNotifyMask;
  window_ = XCreateWindow(
      d, owner.window(), connection_.deviceCoordinate(bounds.left), connection_.deviceCoordinate(bounds.top),
      unsigned(connection_.deviceExtent(width_)), unsigned(connection_.deviceExtent(height_)), 0,
      connection_.depth(), InputOutput, connection_.visual(), CWBackPixel | CWBitGravity | CWEventMask, &a);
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
      // In the screen's pixels of the button's window.
      const XButtonEvent& b = event.xbutton;
      bool inside = b.x >= 0 && b.y >= 0 && b.x < connection_.deviceExtent(width_) &&
                    b.y < connection_.deviceExtent(height_);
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
  const int w = width_, h = height_, s = connection_.scale();
  const bool pressed = (mouseHeld_ && mouseInside_) || spaceHeld_;
  // Each program pixel of the look a block of s × s of the screen's, cut
  // to what X's 16-bit coordinates hold (a huge button at a large scale).
  auto block = [&](const Rect& r) -> std::optional<XRectangle> {
    auto at = [&](std::int64_t v) { return std::clamp<std::int64_t>(v * s, 0, 32767); };
    std::int64_t left = at(r.left), top = at(r.top);
    std::int64_t right = at(std::int64_t(r.left) + r.width), bottom = at(std::int64_t(r.top) + r.height);
    if (left >= right || top >= bottom) return std::nullopt;
    return XRectangle{short(left), short(top), static_cast<unsigned short>(right - left),
                      static_cast<unsigned short>(bottom - top)};
  };
  auto fill = [&](const std::vector<NativeFill>& fills) {
    for (const NativeFill& f : fills)
      if (auto r = block(f.rect)) {
        XSetForeground(d, gc_, connection_.systemPixel(f.colour));
        XFillRectangle(d, window_, gc_, r->x, r->y, r->width, r->height);
      }
  };
  fill(nativeButtonFace(w, h, pressed));

  // The caption, centred, drawn by the font at the screen's size; pushed
  // one pixel down and right with the face.
  if (X11Font* font = connection_.deviceFont(); font && !caption_.empty()) {
    int shift = pressed ? s : 0;
    std::int64_t x = (std::int64_t(w) * s - font->width(caption_)) / 2 + shift;
    std::int64_t y = (std::int64_t(h) * s - (font->ascent() + font->descent())) / 2 + font->ascent() + shift;
    if (x >= -32768 && x <= 32767 && y >= -32768 && y <= 32767)
      font->draw(draw_, connection_.textColour(), int(x), int(y), caption_);
  }

  // The focus mark: a dotted rectangle inside the bevel, its dots in one
  // request.
  if (focused_ && windowActive_) {
    std::vector<XRectangle> dots;
    for (const NativeFill& f : nativeFocusMark(w, h))
      if (auto r = block(f.rect)) dots.push_back(*r);
    if (!dots.empty()) {
      XSetForeground(d, gc_, connection_.systemPixel(kButtonTextColour));
      XFillRectangles(d, window_, gc_, dots.data(), int(dots.size()));
    }
  }
}

}  // namespace forms
