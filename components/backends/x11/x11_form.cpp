// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// A form of the core as an X top-level window, and the pixels drawn on it.
#include "x11_form.h"

#include <utility>

#include "system_colours.h"
#include "x11_accessibility.h"

namespace forms {

X11Form::X11Form(X11Connection& connection, X11EventLoop& loop, const FormSpec& params, FormEvents& events)
    : X11TopLevel(connection, loop),
      events_(&events),
      width_(connection.deviceExtent(x11Extent(params.bounds.width))),
      height_(connection.deviceExtent(x11Extent(params.bounds.height))) {
  // Everything the description says is in program pixels, the position
  // too: on a screen at scale s it is s times as far from the corner.
  Rect outer{connection.deviceCoordinate(params.bounds.left), connection.deviceCoordinate(params.bounds.top),
             0, 0};
  createWindow(outer, width_, height_, params.caption, true, AccessibleRole::Frame);
  XGCValues v{};
  v.graphics_exposures = False;
  gc_ = XCreateGC(connection.display(), window_, GCGraphicsExposures, &v);
}

X11Form::~X11Form() {
  events_ = nullptr;
  if (gc_) XFreeGC(connection_.display(), gc_);
}

void X11Form::addButton(const ButtonSpec& params, ButtonEvents& events) {
  addPushButton(params.bounds, params.caption, [&events] { events.buttonClicked(); });
}

std::unique_ptr<BackendCanvas> X11Form::createCanvas(Rect area) {
  // Drawn on the form's own window: its node is that part of it, on the
  // screen's pixels.
  Rect onScreen{connection_.deviceCoordinate(area.left), connection_.deviceCoordinate(area.top),
                connection_.deviceExtent(area.width), connection_.deviceExtent(area.height)};
  return std::make_unique<X11Canvas>(*this, loop_.accessibility(),
                                     x11Place(connection_, window_, window_, window_, onScreen));
}

X11Canvas::X11Canvas(X11Form& form, AccessibleTree& accessibility,
                     std::function<std::optional<Rect>(AccessibleCoords)> place)
    : form_(form), accessibility_(accessibility) {
  accessible_ = accessibility_.add(form.accessible(), AccessibleRole::Canvas, "", std::move(place));
}

X11Canvas::~X11Canvas() { accessibility_.remove(accessible_); }

// Closing through the window manager destroys the window, then tells the
// core, as closing a window does on Windows.
void X11Form::closeRequested() {
  destroyWindow();
  if (FormEvents* events = std::exchange(events_, nullptr)) events->formClosed();
}

void X11Form::drawPoint(std::int32_t x, std::int32_t y, Rgb colour) {
  if (!window_) pixelNotDrawn();
  // The server would clip it too; this saves the request.
  const int s = connection_.scale();
  if (std::int64_t(x) * s >= width_ || std::int64_t(y) * s >= height_) return;
  Display* d = connection_.display();
  if (!haveColour_ || colour != colour_) {
    XSetForeground(d, gc_, connection_.pixel(colour));
    colour_ = colour;
    haveColour_ = true;
  }
  // At a scale above 1, the block of the screen's pixels it covers.
  if (s == 1) XDrawPoint(d, window_, gc_, x, y);
  else XFillRectangle(d, window_, gc_, x * s, y * s, unsigned(s), unsigned(s));
  // Each pixel goes to the server at once, not when the loop next waits.
  XFlush(d);
}

Rgb X11Canvas::systemColour(int index) { return defaultSystemColour(index); }

}  // namespace forms
