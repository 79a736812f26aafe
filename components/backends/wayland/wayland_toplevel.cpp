// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The top-level windows of the Wayland back end: their surface and frame,
// their scale, their drawing, the focus among their buttons, the keys and
// the pointer.
#include "wayland_toplevel.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <utility>

#include "system_colours.h"
#include "viewporter-client-protocol.h"
#include "wayland_button.h"
#include "wayland_text.h"
#if LINEDRAW_WAYLAND_FRACTIONAL_SCALE
#include "fractional-scale-v1-client-protocol.h"
#endif

namespace forms {

struct WaylandTopLevelListeners {
  // The outputs the surface is on decide its scale.
  static void enter(void* data, wl_surface*, wl_output* output) {
    auto* self = static_cast<WaylandTopLevel*>(data);
    self->outputs_.push_back(output);
    self->updateScale();
  }
  static void leave(void* data, wl_surface*, wl_output* output) {
    auto* self = static_cast<WaylandTopLevel*>(data);
    std::erase(self->outputs_, output);
    self->updateScale();
  }
  static constexpr wl_surface_listener surface = {&enter, &leave};
#if LINEDRAW_WAYLAND_FRACTIONAL_SCALE
  static void preferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
    auto* self = static_cast<WaylandTopLevel*>(data);
    self->fractional120_ = int(scale);
    self->updateScale();
  }
  static constexpr wp_fractional_scale_v1_listener fractional = {&preferredScale};
#endif
};

WaylandTopLevel::WaylandTopLevel(WaylandConnection& connection, WaylandEventLoop& loop)
    : connection_(connection), loop_(loop) {}

WaylandTopLevel::~WaylandTopLevel() { destroyWindow(); }

void WaylandTopLevel::createWindow(int width, int height, const std::string& title, bool resizable,
                                   AccessibleRole role) {
  title_ = validUtf8(title);
  resizable_ = resizable;
  width_ = std::max(1, width);
  height_ = std::max(1, height);
  scale120_ = connection_.largestScale() * 120;
  surface_ = wl_compositor_create_surface(connection_.compositor());
  wl_surface_add_listener(surface_, &WaylandTopLevelListeners::surface, this);
#if LINEDRAW_WAYLAND_FRACTIONAL_SCALE
  // A fractional scale needs a viewport: the buffer is then as many device
  // pixels as the scale makes of the window, shown at the window's size.
  if (connection_.fractionalScale() && connection_.viewporter()) {
    viewport_ = wp_viewporter_get_viewport(connection_.viewporter(), surface_);
    fractional_ =
        wp_fractional_scale_manager_v1_get_fractional_scale(connection_.fractionalScale(), surface_);
    wp_fractional_scale_v1_add_listener(fractional_, &WaylandTopLevelListeners::fractional, this);
  }
#endif
  buffers_ = std::make_unique<WaylandBuffers>(connection_);
  painter_.reset(width_, height_, scale120_, defaultSystemColour(kButtonFaceColour));
  loop_.addWindow(surface_, *this);
  connection_.watchScales(*this);
  // A Wayland client is not told where its windows are on the screen:
  // only the place in the window is known.
  accessible_ =
      accessibility().add(nullptr, role, title_, [this](AccessibleCoords coords) -> std::optional<Rect> {
        if (coords != AccessibleCoords::Window) return std::nullopt;
        return Rect{0, 0, width_, height_};
      });
}

WaylandPushButton& WaylandTopLevel::addPushButton(const Rect& bounds, std::string caption,
                                                  std::function<void()> clicked) {
  buttons_.push_back(
      std::make_unique<WaylandPushButton>(*this, bounds, std::move(caption), std::move(clicked)));
  return *buttons_.back();
}

void WaylandTopLevel::show(WaylandTopLevel* parent) {
  if (!surface_ || frame_) return;
  focus_ = buttons_.empty() ? -1 : 0;
  refreshFocus();
  frame_ =
      std::make_unique<WaylandFrame>(connection_, surface_, *this, title_,
                                     parent ? parent->frame_.get() : nullptr, !resizable_, width_, height_);
  accessibility().setShowing(accessible_);
}

void WaylandTopLevel::configured(int width, int height, bool active) {
  if (!resizable_ || width <= 0 || height <= 0) {
    width = width_;
    height = height_;
  }
  bool resize = width != width_ || height != height_ || !drawn_;
  if (resize) drawn_ = false;  // the buttons' new look goes with the repaint
  width_ = width;
  height_ = height;
  if (active != active_) {
    active_ = active;
    accessibility().setActive(accessible_, active_);
    if (!active_)
      for (auto& button : buttons_) button->cancelKeys();
    refreshFocus();
  }
  if (resize) {
    resized(width, height);
    repaint();
  }
}

void WaylandTopLevel::closeRequested() {
  // While a message box is open the other windows take no input.
  if (loop_.takesInput(this)) userClose();
}

void WaylandTopLevel::releaseControls() {
  buttons_.clear();
  pointerButton_ = nullptr;
}

void WaylandTopLevel::destroyWindow() {
  if (!surface_) return;
  releaseControls();
  focus_ = -1;
  accessibility().remove(accessible_);
  accessible_ = nullptr;
  loop_.removeWindow(surface_);
  connection_.unwatchScales(*this);
  frame_.reset();
#if LINEDRAW_WAYLAND_FRACTIONAL_SCALE
  if (fractional_) wp_fractional_scale_v1_destroy(fractional_);
#endif
  if (viewport_) wp_viewport_destroy(viewport_);
  fractional_ = nullptr;
  viewport_ = nullptr;
  wl_surface_destroy(surface_);
  surface_ = nullptr;
  buffers_.reset();
  active_ = false;
  drawn_ = false;
  connection_.flush();
}

void WaylandTopLevel::updateScale() {
  int scale120;
  if (fractional120_ > 0 && viewport_) {
    scale120 = fractional120_;
  } else {
    int whole = outputs_.empty() ? connection_.largestScale() : 1;
    for (wl_output* output : outputs_) whole = std::max(whole, connection_.outputScale(output));
    scale120 = whole * 120;
  }
  if (scale120 == scale120_) return;
  scale120_ = scale120;
  if (drawn_) repaint();
}

void WaylandTopLevel::repaint() {
  if (!surface_) return;
  painter_.reset(width_, height_, scale120_, defaultSystemColour(kButtonFaceColour));
  bool whole = scale120_ % 120 == 0;
  if (viewport_) {
    if (whole) wp_viewport_set_destination(viewport_, -1, -1);
    else wp_viewport_set_destination(viewport_, width_, height_);
  }
  wl_surface_set_buffer_scale(surface_, whole ? scale120_ / 120 : 1);
  paintContent();
  drawn_ = true;
  for (auto& button : buttons_) button->paint(false);
  const WaylandImage& image = painter_.image();
  present(Rect{0, 0, image.width, image.height});
}

void WaylandTopLevel::present(const Rect& deviceDamage) {
  if (!drawn_ || !frame_ || !frame_->configured()) return;
  buffers_->present(surface_, painter_.image(), deviceDamage);
}

void WaylandTopLevel::focusButton(WaylandPushButton& button) {
  for (std::size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i].get() == &button) focus_ = int(i);
  refreshFocus();
}

void WaylandTopLevel::refreshFocus() {
  for (std::size_t i = 0; i < buttons_.size(); ++i) buttons_[i]->setFocus(int(i) == focus_, active_);
}

// The next button in the order they were added, round; with one button the
// focus stays where it is.
void WaylandTopLevel::moveFocus(int step) {
  if (buttons_.empty() || focus_ < 0) return;
  int n = int(buttons_.size());
  focus_ = ((focus_ + step) % n + n) % n;
  refreshFocus();
}

WaylandPushButton* WaylandTopLevel::buttonAt(double x, double y) {
  for (auto& button : buttons_)
    if (button->contains(x, y)) return button.get();
  return nullptr;
}

void WaylandTopLevel::pointerMoved(double x, double y) {
  pointerX_ = x;
  pointerY_ = y;
  if (pointerHeld_ && pointerButton_) pointerButton_->mouseMoved(pointerButton_->contains(x, y));
}

void WaylandTopLevel::pointerLeft() {
  pointerX_ = pointerY_ = -1;
  if (pointerHeld_ && pointerButton_) pointerButton_->mouseMoved(false);
}

// The compositor keeps sending the pointer's events to the window that the
// button went down in until it comes up (the implicit grab), so the button
// pressed hears of the release wherever it is.
void WaylandTopLevel::pointerButton(bool press) {
  if (press) {
    if (pointerHeld_) return;
    WaylandPushButton* button = buttonAt(pointerX_, pointerY_);
    if (!button) return;
    pointerButton_ = button;
    pointerHeld_ = true;
    focusButton(*button);
    button->mousePressed();
  } else if (pointerHeld_) {
    pointerHeld_ = false;
    WaylandPushButton* button = std::exchange(pointerButton_, nullptr);
    if (button) button->mouseReleased(button->contains(pointerX_, pointerY_));
  }
}

void WaylandTopLevel::key(xkb_keysym_t key, bool press, bool repeat, bool alt, bool shift) {
  // A key with Alt down is a system key, as on Windows: pressed, it is the
  // compositor's; released, it is not the button's release either, so a
  // Space held across an Alt stays pressed until the next Space, whose
  // release clicks.
  if (alt) return;
  if (press && (key == XKB_KEY_Tab || key == XKB_KEY_ISO_Left_Tab)) {
    moveFocus(shift || key == XKB_KEY_ISO_Left_Tab ? -1 : 1);
    return;
  }
  if (press && !repeat && keyPressed(key)) return;
  if (focus_ < 0) return;
  WaylandPushButton& button = *buttons_[std::size_t(focus_)];
  if (press) button.keyPressed(key, repeat);
  else button.keyReleased(key);
}

void WaylandTopLevel::keyboardLeft() {
  for (auto& button : buttons_) button->cancelKeys();
}

}  // namespace forms
