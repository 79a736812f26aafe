// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The main window and the line routine that draws on it.
#pragma once

#include <cstdint>

#include "forms.h"

class TForm1 : public TForm {
 public:
  using TForm::TForm;

  // Published: filled in and bound by name from the stored description.
  TButton* Button1 = nullptr;
  TPaintBox* PaintBox1 = nullptr;
  void Button1Click(TObject* Sender);

  static const forms::ClassInfo& StaticClass();
};

extern TForm1* Form1;

// Draws the line from (x0, y0) to (x1, y1) in `col` on Form1's drawing area,
// one pixel write per pixel, choosing the pixels by Bresenham's method.
void DrawLine(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, TGraphicsColor col);
