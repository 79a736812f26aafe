// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// A form of the core on the Wayland back end, and its canvas.
#pragma once

#include <memory>

#include "wayland_toplevel.h"

namespace forms {

// The window of a form, owned by the core.
class WaylandForm final : public WaylandTopLevel, public BackendForm {
 public:
  WaylandForm(WaylandConnection& connection, WaylandEventLoop& loop, const FormSpec& params,
              FormEvents& events);
  // Destroys the window and its buttons without reporting a close.
  ~WaylandForm() override;

  void addButton(const ButtonSpec& params, ButtonEvents& events) override;
  std::unique_ptr<BackendCanvas> createCanvas(Rect area) override;

  // One pixel at client coordinates (never negative): one write into the
  // window's image, and that pixel on the screen at once (its own commit,
  // sent to the compositor). Outside the window's present client area it
  // is not drawn; once the window has gone, it is reported as not drawn.
  void drawPoint(std::int32_t x, std::int32_t y, Rgb colour);

 private:
  void userClose() override;

  FormEvents* events_;
};

// Pixels on a form's client area; the core destroys it before the form.
class WaylandCanvas final : public BackendCanvas {
 public:
  WaylandCanvas(WaylandForm& form, Rect area);
  ~WaylandCanvas() override;
  void setPixel(std::int32_t x, std::int32_t y, Rgb colour) override { form_.drawPoint(x, y, colour); }
  Rgb systemColour(int index) override;

 private:
  WaylandForm& form_;
  AccessibleNode* accessible_ = nullptr;
};

}  // namespace forms
