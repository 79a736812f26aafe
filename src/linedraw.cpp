// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The main program.
#include "forms.h"
#include "unit1.h"

void ProgramMain() {
  RequireDerivedFormResource = true;
  Application->Initialize();
  Application->CreateForm(Form1);
  Application->Run();
}
