// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The test driver: runs linedraw's main body on a headless screen, the way
// the process entry runs it on Windows, with a script playing the user while
// the window is up; and the stored description, as built or edited.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "headless_backend.h"
#include "unit1.h"

using Screen = forms::HeadlessBackend;
using Script = std::function<void(Screen&)>;

inline int runLinedraw(Screen& screen, Script script) {
  screen.onRun(std::move(script));
  return forms::RunProgram(ProgramMain, screen);
}

// The stored description of TForm1 as the build compiled it.
std::vector<std::uint8_t> builtFormStream();
// Its readable text, as kept beside unit1.
std::string formDescriptionText();

// The readable description with each `from` replaced by its `to` (each must
// be found), compiled to the binary stream.
using Edit = std::pair<std::string_view, std::string_view>;
std::vector<std::uint8_t> descriptionWith(std::initializer_list<Edit> edits);
