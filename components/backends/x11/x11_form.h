// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// A form of the core on the X11 back end, and its canvas.
#pragma once

#include <memory>

#include "x11_toplevel.h"

namespace forms {

// The window of a form, owned by the core.
class X11Form final : public X11TopLevel, public BackendForm {
 public:
  X11Form(X11Connection& connection, X11EventLoop& loop, const FormSpec& params, FormEvents& events);
  // Destroys the window and its buttons without reporting a close.
  ~X11Form() override;

  void addButton(const ButtonSpec& params, ButtonEvents& events) override;
  std::unique_ptr<BackendCanvas> createCanvas(Rect area) override;

  // One pixel at client coordinates (never negative), on the screen at
  // once; outside the window's present client area it is not drawn. Once
  // the window has gone, the pixel is reported as not drawn.
  void drawPoint(std::int32_t x, std::int32_t y, Rgb colour);

 private:
  void closeRequested() override;
  void resized(int width, int height) override {
    width_ = width;
    height_ = height;
  }

  FormEvents* events_;
  GC gc_ = nullptr;
  int width_, height_;  // the client area's, in the screen's pixels
  bool haveColour_ = false;
  Rgb colour_ = 0;
};

// Pixels on a form's client area; the core destroys it before the form.
class X11Canvas final : public BackendCanvas {
 public:
  X11Canvas(X11Form& form, AccessibleTree& accessibility,
            std::function<std::optional<Rect>(AccessibleCoords)> place);
  ~X11Canvas() override;
  void setPixel(std::int32_t x, std::int32_t y, Rgb colour) override { form_.drawPoint(x, y, colour); }
  Rgb systemColour(int index) override;

 private:
  X11Form& form_;
  AccessibleTree& accessibility_;
  AccessibleNode* accessible_ = nullptr;
};

}  // namespace forms
