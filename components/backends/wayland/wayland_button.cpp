// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The push button: a part of its window painted like a classic desktop
// button.
#include "wayland_button.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "system_colours.h"
#include "wayland_text.h"
#include "wayland_toplevel.h"

namespace forms {

WaylandPushButton::WaylandPushButton(WaylandTopLevel& owner, const Rect& bounds, std::string caption,
                                     std::function<void()> clicked)
    : owner_(owner),
      bounds_(bounds),
      caption_(waylandButtonLabel(validUtf8(caption))),
      clicked_(std::move(clicked)) {
  // Its action is a click, as the mouse's; its place is known in its
  // window only.
  accessible_ = owner_.accessibility().add(
      owner_.accessible(), AccessibleRole::PushButton, caption_,
      [this](AccessibleCoords coords) -> std::optional<Rect> {
        if (coords == AccessibleCoords::Screen) return std::nullopt;
        return bounds_;
      },
      [this] { click(); });
}

WaylandPushButton::~WaylandPushButton() { owner_.accessibility().remove(accessible_); }

bool WaylandPushButton::contains(double x, double y) const {
  return x >= bounds_.left && y >= bounds_.top && x < double(bounds_.left) + bounds_.width &&
         y < double(bounds_.top) + bounds_.height;
}

void WaylandPushButton::setFocus(bool focused, bool windowActive) {
  if (focused == focused_ && windowActive == windowActive_) return;
  focused_ = focused;
  windowActive_ = windowActive;
  paint();
  owner_.accessibility().setFocused(accessible_, focused && windowActive);
}

void WaylandPushButton::keyPressed(xkb_keysym_t key, bool repeat) {
  if (repeat) return;  // a held key presses once
  if (key == XKB_KEY_space) {
    if (!spaceHeld_) {
      spaceHeld_ = true;
      paint();
    }
  } else if (key == XKB_KEY_Return || key == XKB_KEY_KP_Enter) {
    click();
  }
}

void WaylandPushButton::keyReleased(xkb_keysym_t key) {
  if (key != XKB_KEY_space || !spaceHeld_) return;
  spaceHeld_ = false;
  paint();
  click();
}

void WaylandPushButton::cancelKeys() {
  if (!spaceHeld_) return;
  spaceHeld_ = false;
  paint();
}

void WaylandPushButton::mousePressed() {
  mouseHeld_ = mouseInside_ = true;
  paint();
}

void WaylandPushButton::mouseMoved(bool inside) {
  if (!mouseHeld_ || inside == mouseInside_) return;
  mouseInside_ = inside;
  paint();
}

void WaylandPushButton::mouseReleased(bool inside) {
  if (!mouseHeld_) return;
  mouseHeld_ = mouseInside_ = false;
  paint();
  if (inside) click();
}

void WaylandPushButton::click() {
  // The handler may open a message box and run events meanwhile; nothing of
  // this object is touched after it.
  std::function<void()> clicked = clicked_;
  clicked();
}

void WaylandPushButton::paint(bool present) {
  // Before the window is drawn at its size the repaint draws the button.
  if (!owner_.drawn()) return;
  WaylandPainter& p = owner_.painter();
  const int x0 = bounds_.left, y0 = bounds_.top, w = bounds_.width, h = bounds_.height;
  if (w <= 0 || h <= 0) return;  // no size: not on the screen, yet it takes the focus
  const bool pressed = (mouseHeld_ && mouseInside_) || spaceHeld_;
  auto fill = [&](int x, int y, int fw, int fh, int index) {
    if (fw > 0 && fh > 0) p.fill(Rect{x0 + x, y0 + y, fw, fh}, defaultSystemColour(index));
  };
  // A line from (xa, ya) to (xb, yb), both ends in, level or upright.
  auto line = [&](int xa, int ya, int xb, int yb, int index) {
    fill(std::min(xa, xb), std::min(ya, yb), std::abs(xb - xa) + 1, std::abs(yb - ya) + 1, index);
  };
  auto frame = [&](int x, int y, int fw, int fh, int index) {
    line(x, y, x + fw - 1, y, index);
    line(x, y + fh - 1, x + fw - 1, y + fh - 1, index);
    line(x, y, x, y + fh - 1, index);
    line(x + fw - 1, y, x + fw - 1, y + fh - 1, index);
  };

  fill(0, 0, w, h, kButtonFaceColour);
  if (pressed) {
    // Sunken flat: a dark frame with the shadow inside it.
    frame(0, 0, w, h, kDarkShadowColour);
    if (w > 2 && h > 2) frame(1, 1, w - 2, h - 2, kButtonShadowColour);
  } else {
    // Raised: light from the top left, two pixels of bevel.
    line(0, 0, w - 2, 0, kButtonHighlightColour);
    line(0, 0, 0, h - 2, kButtonHighlightColour);
    line(0, h - 1, w - 1, h - 1, kDarkShadowColour);
    line(w - 1, 0, w - 1, h - 1, kDarkShadowColour);
    line(1, 1, w - 3, 1, kButtonLightColour);
    line(1, 1, 1, h - 3, kButtonLightColour);
    line(1, h - 2, w - 2, h - 2, kButtonShadowColour);
    line(w - 2, 1, w - 2, h - 2, kButtonShadowColour);
  }

  // The caption, centred, drawn at the device's resolution; pushed one
  // pixel down and right with the face.
  Rect area = p.deviceRect(bounds_);
  if (WaylandFont* font = owner_.font(); font && !caption_.empty()) {
    int shift = pressed ? p.device(1) : 0;
    int x = area.left + (area.width - font->width(caption_)) / 2 + shift;
    int y = area.top + (area.height - (font->ascent() + font->descent())) / 2 + font->ascent() + shift;
    font->draw(p.image(), area, x, y, caption_, defaultSystemColour(kButtonTextColour));
  }

  // The focus mark: a dotted rectangle inside the bevel.
  if (focused_ && windowActive_ && w > 8 && h > 8)
    p.dottedFrame(Rect{x0 + 3, y0 + 3, w - 6, h - 6}, defaultSystemColour(kButtonTextColour));

  if (present) owner_.present(area);
}

}  // namespace forms
