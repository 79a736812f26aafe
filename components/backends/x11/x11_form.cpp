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
      width_(x11Extent(params.bounds.width)),
      height_(x11Extent(params.bounds.height)) {
  Rect outer{x11Coordinate(params.bounds.left), x11Coordinate(params.bounds.top), 0, 0};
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
  // Drawn on the form's own window: its node is that part of it.
  return std::make_unique<X11Canvas>(*this, loop_.accessibility(),
                                     x11Place(connection_, window_, window_, window_, area));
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
  if (x >= width_ || y >= height_) return;
  Display* d = connection_.display();
  if (!haveColour_ || colour != colour_) {
    XSetForeground(d, gc_, connection_.pixel(colour));
    colour_ = colour;
    haveColour_ = true;
  }
  XDrawPoint(d, window_, gc_, x, y);
  // Each pixel goes to the server at once, not when the loop next waits.
  XFlush(d);
}

Rgb X11Canvas::systemColour(int index) { return defaultSystemColour(index); }

}  // namespace forms
