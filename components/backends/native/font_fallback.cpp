// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT

#include "font_fallback.h"

namespace forms {

NativeFontFallback::NativeFontFallback(FcPattern* pattern) : pattern_(pattern) {
  FcPatternReference(pattern_);
}

NativeFontFallback::~NativeFontFallback() {
  if (sorted_) FcFontSetDestroy(sorted_);
  FcPatternDestroy(pattern_);
}

int NativeFontFallback::find(char32_t c) {
  if (!sortedAsked_) {
    sortedAsked_ = true;
    FcResult result;
    // Trimmed: a font that adds no character to those before it is left out.
    sorted_ = FcFontSort(nullptr, pattern_, FcTrue, nullptr, &result);
  }
  if (!sorted_) return -1;
  for (int i = 0; i < sorted_->nfont; ++i) {
    FcCharSet* charset = nullptr;
    if (FcPatternGetCharSet(sorted_->fonts[i], FC_CHARSET, 0, &charset) == FcResultMatch &&
        FcCharSetHasChar(charset, FcChar32(c)))
      return i;
  }
  return -1;
}

FcPattern* NativeFontFallback::prepared(int index) const {
  if (!sorted_ || index < 0 || index >= sorted_->nfont) return nullptr;
  return FcFontRenderPrepare(nullptr, pattern_, sorted_->fonts[index]);
}

}  // namespace forms
