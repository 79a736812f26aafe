// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT

#include "unit1.h"

TForm1* Form1 = nullptr;

const forms::ClassInfo& TForm1::StaticClass() {
  static const forms::FieldInfo fields[] = {
      forms::publishedField<&TForm1::Button1>("Button1"),
      forms::publishedField<&TForm1::PaintBox1>("PaintBox1"),
  };
  static const forms::MethodInfo methods[] = {
      forms::publishedMethod<&TForm1::Button1Click>("Button1Click"),
  };
  static const forms::ClassInfo info{"TForm1", &TForm::StaticClass(), nullptr, {}, fields, methods};
  return info;
}

void TForm1::Button1Click(TObject* /*Sender*/) { DrawLine(0, 0, 300, 200, 0); }

namespace {

// The routine's arithmetic is unchecked 32-bit integer arithmetic: spans of
// 2^30 or more are outside its contract and simply wrap, as two's complement
// does, instead of being undefined behaviour.
std::int32_t add(std::int32_t a, std::int32_t b) { return std::int32_t(std::uint32_t(a) + std::uint32_t(b)); }
std::int32_t sub(std::int32_t a, std::int32_t b) { return std::int32_t(std::uint32_t(a) - std::uint32_t(b)); }

// Form1 is looked up again for every pixel: the routine keeps no target.
// A description without the drawing area leaves PaintBox1 empty; the press
// then fails with a message, as any error in a handler does, instead of
// taking the process down.
void plot(std::int32_t x, std::int32_t y, TGraphicsColor col) {
  TPaintBox* area = Form1->PaintBox1;
  if (!area) throw Exception("Access violation: Form1.PaintBox1 is not assigned");
  area->Canvas->Pixels(x, y) = col;
}

}  // namespace

void DrawLine(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, TGraphicsColor col) {
  std::int32_t dx, dy, sx, sy, d, d1, d2, x, y, i;

  dx = x1 > x0 ? sub(x1, x0) : sub(x0, x1);
  dy = y1 > y0 ? sub(y1, y0) : sub(y0, y1);
  sx = x1 >= x0 ? 1 : -1;
  sy = y1 >= y0 ? 1 : -1;

  if (dy < dx) {
    // x is the major axis: one pixel per column.
    d = sub(add(dy, dy), dx);
    d1 = add(dy, dy);
    d2 = add(sub(dy, dx), sub(dy, dx));
    plot(x0, y0, col);
    x = add(x0, sx);
    y = y0;
    for (i = 1; i <= dx; i = add(i, 1)) {
      if (d > 0) {
        d = add(d, d2);
        y = add(y, sy);
      } else {
        d = add(d, d1);
      }
      plot(x, y, col);
      x = add(x, sx);
      if (i == dx) break;  // a counted loop: the counter never steps past dx
    }
  } else {
    // y is the major axis (this takes the exact diagonal and the single point).
    d = sub(add(dx, dx), dy);
    d1 = add(dx, dx);
    d2 = add(sub(dx, dy), sub(dx, dy));
    plot(x0, y0, col);
    x = x0;
    y = add(y0, sy);
    for (i = 1; i <= dy; i = add(i, 1)) {
      if (d > 0) {
        d = add(d, d2);
        x = add(x, sx);
      } else {
        d = add(d, d1);
      }
      plot(x, y, col);
      y = add(y, sy);
      if (i == dy) break;
    }
  }
}
