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
  int status = forms::RunProgram(ProgramMain, *backend);
  // A back end that does not wait hands on its host's events after main()
  // has returned, until the program ends; it is kept.
  if (!backend->waits()) static_cast<void>(backend.release());
  return status;
}
