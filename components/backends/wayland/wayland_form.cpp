// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// A form of the core as an xdg top-level, and the pixels drawn on it.
#include "wayland_form.h"

#include <algorithm>
#include <utility>

#include "system_colours.h"

namespace forms {

namespace {

// What a window's client area may be, whatever a description says: its
// image and buffers, at the device's scale, must stay of a size that can
// be allocated and that a compositor takes.
int clientExtent(std::int32_t v) { return std::clamp<std::int32_t>(v, 1, 4096); }

}  // namespace

WaylandForm::WaylandForm(WaylandConnection& connection, WaylandEventLoop& loop, const FormSpec& params,
                         FormEvents& events)
    : WaylandTopLevel(connection, loop), events_(&events) {
  // A Wayland client does not place its windows: the compositor does, so
  // the description's position is not used.
  createWindow(clientExtent(params.bounds.width), clientExtent(params.bounds.height), params.caption, true);
}

WaylandForm::~WaylandForm() { events_ = nullptr; }

void WaylandForm::addButton(const ButtonSpec& params, ButtonEvents& events) {
  addPushButton(params.bounds, params.caption, [&events] { events.buttonClicked(); });
}

std::unique_ptr<BackendCanvas> WaylandForm::createCanvas(Rect area) {
  return std::make_unique<WaylandCanvas>(*this, area);
}

// Drawn on the form's own surface: its node is that part of it, whose place
// is known in the window only.
WaylandCanvas::WaylandCanvas(WaylandForm& form, Rect area) : form_(form) {
  accessible_ = form.accessibility().add(form.accessible(), AccessibleRole::Canvas, "",
                                         [area](AccessibleCoords coords) -> std::optional<Rect> {
                                           if (coords == AccessibleCoords::Screen) return std::nullopt;
                                           return area;
                                         });
}

WaylandCanvas::~WaylandCanvas() { form_.accessibility().remove(accessible_); }

// Closing through the compositor destroys the window, then tells the core,
// as closing a window does on Windows.
void WaylandForm::userClose() {
  destroyWindow();
  if (FormEvents* events = std::exchange(events_, nullptr)) events->formClosed();
}

void WaylandForm::drawPoint(std::int32_t x, std::int32_t y, Rgb colour) {
  if (!exists()) pixelNotDrawn();
  if (x >= painter().width() || y >= painter().height()) return;
  present(painter().fill(Rect{x, y, 1, 1}, colour));
}

Rgb WaylandCanvas::systemColour(int index) { return defaultSystemColour(index); }

}  // namespace forms
