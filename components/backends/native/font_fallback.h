// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// Characters that the captions' font lacks, drawn from the fonts fontconfig
// lists after it, as both native back ends do.
#pragma once

#include <fontconfig/fontconfig.h>

namespace forms {

// fontconfig's fallback list for the pattern a font was chosen by: the
// fonts it sorts after the best match, each adding characters. The list is
// asked for the first time a character is missing, so that a text the
// chosen font covers costs nothing.
class NativeFontFallback {
 public:
  // `pattern` as it was matched (after the configuration's and the
  // defaults' substitutions); this keeps a reference of its own.
  explicit NativeFontFallback(FcPattern* pattern);
  ~NativeFontFallback();
  NativeFontFallback(const NativeFontFallback&) = delete;
  NativeFontFallback& operator=(const NativeFontFallback&) = delete;

  // The place in the list of the first font that has `c`; -1 when none has.
  int find(char32_t c);
  // A new pattern (the caller's) of the font at `index`, with the settings
  // it is drawn with (size, hinting, anti-aliasing), ready to open.
  FcPattern* prepared(int index) const;

 private:
  FcPattern* pattern_;
  FcFontSet* sorted_ = nullptr;
  bool sortedAsked_ = false;
};

}  // namespace forms
