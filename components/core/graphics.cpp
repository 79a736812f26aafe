#include "graphics.h"

namespace forms {

Rgb colourToRgb(TGraphicsColor colour, Backend& backend) {
  std::uint32_t value = std::uint32_t(colour);
  if (value & 0x80000000u) value = backend.systemColour(int(value & 0xFF));
  return value & 0x00FFFFFFu;
}

}  // namespace forms

void TCanvas::SetPixel(std::int32_t x, std::int32_t y, TGraphicsColor colour) {
  if (!target_) throw EInvalidOperation("Control has no window to draw on: the canvas does not allow drawing");
  target_->setPixel(x, y, forms::colourToRgb(colour, *backend_));
}

void TCanvas::bind(forms::Backend& backend, std::unique_ptr<forms::BackendCanvas> target) {
  backend_ = &backend;
  target_ = std::move(target);
}
