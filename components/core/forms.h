// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// What a program built on the component layer includes.
#pragma once

#include "application.h"
#include "classes.h"
#include "controls.h"
#include "exception.h"
#include "graphics.h"

// The program's main body, defined by the program; the process entry runs it
// through forms::RunProgram with the back end linked into the executable.
void ProgramMain();
