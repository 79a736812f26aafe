// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The process entry of every program built on the layer: the back end linked
// into the executable runs the program's main body.
#include "forms.h"

int main() {
  std::unique_ptr<forms::Backend> backend;
  try {
    backend = forms::createBackend();
  } catch (...) {
    // No back end, so nothing that could show the error; the status tells.
    return forms::kRunErrorStatus;
  }
  return forms::RunProgram(ProgramMain, *backend);
}
