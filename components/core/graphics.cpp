#include "graphics.h"

void TCanvas::noTarget() {
  throw EInvalidOperation("Control has no window to draw on: the canvas does not allow drawing");
}

void TCanvas::bind(forms::Backend& backend, std::unique_ptr<forms::BackendCanvas> target) {
  backend_ = &backend;
  target_ = std::move(target);
}
