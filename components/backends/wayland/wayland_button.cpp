// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The push button: a part of its window painted like a classic desktop
// button.
#include "wayland_button.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <utility>

#include "button_look.h"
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
  // The look in program pixels, each a block of the device's.
  auto fill = [&](const std::vector<NativeFill>& fills) {
    for (const NativeFill& f : fills)
      p.fill(Rect{x0 + f.rect.left, y0 + f.rect.top, f.rect.width, f.rect.height},
             defaultSystemColour(f.colour));
  };
  fill(nativeButtonFace(w, h, pressed));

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
  if (focused_ && windowActive_) fill(nativeFocusMark(w, h));

  if (present) owner_.present(area);
}

}  // namespace forms
