// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// Colours and the canvas of a drawing area.
#pragma once

#include <cstdint>
#include <memory>

#include "backend.h"
#include "classes.h"

// 0x00BBGGRR for a plain colour. A value with the top bit set names a system
// colour instead: its low byte is the system colour index.
using TGraphicsColor = std::int32_t;

constexpr TGraphicsColor clBlack = 0x000000;
constexpr TGraphicsColor clWhite = 0xFFFFFF;
constexpr TGraphicsColor clSystemColor = TGraphicsColor(0x80000000u);
constexpr TGraphicsColor clBtnFace = clSystemColor | 15;

class TCanvas : public TObject {
 public:
  // `Pixels(x, y) = colour` writes one pixel at once, whatever the pen,
  // brush or font. Coordinates are the owning control's: (0, 0) is its
  // top-left pixel, y grows downwards; writes outside it are clipped away.
  class PixelRef {
   public:
    PixelRef& operator=(TGraphicsColor colour) {
      canvas_.SetPixel(x_, y_, colour);
      return *this;
    }

   private:
    friend class TCanvas;
    PixelRef(TCanvas& canvas, std::int32_t x, std::int32_t y) : canvas_(canvas), x_(x), y_(y) {}
    TCanvas& canvas_;
    std::int32_t x_, y_;
  };

  PixelRef Pixels(std::int32_t x, std::int32_t y) { return PixelRef(*this, x, y); }

  // The whole path of a pixel, inline: the one clip, the move to client
  // coordinates (which the clip keeps from overflowing) and the colour's low
  // 24 bits. The screen gets only writes it can place. A system colour (top
  // bit set) is looked up by the screen out of line, so that a plain
  // colour's path keeps nothing in registers and ends in the screen's write.
  void SetPixel(std::int32_t x, std::int32_t y, TGraphicsColor colour) {
    if (!target_) noTarget();
    if (x < clip_.minX || x > clip_.maxX || y < clip_.minY || y > clip_.maxY) return;
    if (colour < 0) return setSystemColourPixel(x, y, colour);
    target_->setPixel(x + clip_.dx, y + clip_.dy, forms::Rgb(colour) & 0x00FFFFFFu);
  }

  // Bound by the owning control once its window exists: `area` is the
  // control's rectangle in the window's client coordinates.
  void bind(std::unique_ptr<forms::BackendCanvas> target, forms::Rect area);
  // For watching what the canvas's callers write (tests, benchmarks): every
  // write reaches `target` as it was made, in the canvas's own coordinates.
  void bindUnclipped(std::unique_ptr<forms::BackendCanvas> target);
  void unbind();
  bool HandleAllocated() const { return target_ != nullptr; }

 private:
  void setSystemColourPixel(std::int32_t x, std::int32_t y, TGraphicsColor colour);
  [[noreturn]] static void noTarget();

  // The writes that reach the target: x in [minX, maxX], y in [minY, maxY]
  // (empty when min > max), moved by (dx, dy). Worked out once when bound,
  // so that the sums cannot overflow.
  struct Clip {
    std::int32_t minX = 1, maxX = 0, minY = 1, maxY = 0;
    std::int32_t dx = 0, dy = 0;
  };
  Clip clip_;
  std::unique_ptr<forms::BackendCanvas> target_;
};
