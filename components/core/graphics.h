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

namespace forms {
// The screen colour of a TGraphicsColor: system colours resolved through the
// back end, then the low 24 bits kept. Inline: it is on every pixel's path.
inline Rgb colourToRgb(TGraphicsColor colour, Backend& backend) {
  std::uint32_t value = std::uint32_t(colour);
  if (value & 0x80000000u) value = backend.systemColour(int(value & 0xFF));
  return value & 0x00FFFFFFu;
}
}  // namespace forms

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
  void SetPixel(std::int32_t x, std::int32_t y, TGraphicsColor colour) {
    if (!target_) noTarget();
    target_->setPixel(x, y, forms::colourToRgb(colour, *backend_));
  }

  // Bound by the owning control once its window exists.
  void bind(forms::Backend& backend, std::unique_ptr<forms::BackendCanvas> target);
  bool HandleAllocated() const { return target_ != nullptr; }

 private:
  [[noreturn]] static void noTarget();
  forms::Backend* backend_ = nullptr;
  std::unique_ptr<forms::BackendCanvas> target_;
};
