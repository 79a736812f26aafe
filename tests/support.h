// Runs linedraw's main body on a headless screen, the way the process entry
// runs it on Windows. The script plays the user while the window is up.
#pragma once

#include <functional>
#include <string>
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
std::string formDescriptionText();
