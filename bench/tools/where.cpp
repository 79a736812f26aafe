// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// Prints where the window titled Form1 has its client area on the screen and
// the button face colour, for the benchmark script to know which screen
// pixels to watch:  <client x> <client y> <r> <g> <b>
// Exit status 1 while there is no such window.
//
//   where erase    also has the whole client area erased and repainted (as
//                  when another window had covered it), which wipes a line
//                  drawn on it, so that one start of a program can time
//                  several presses.
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  HWND form = FindWindowW(nullptr, L"Form1");
  if (!form || !IsWindowVisible(form)) return 1;
  POINT origin{0, 0};
  ClientToScreen(form, &origin);
  if (argc > 1 && argv[1][0] == 'e')
    RedrawWindow(form, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  std::printf("%ld %ld %d %d %d\n", static_cast<long>(origin.x), static_cast<long>(origin.y), GetRValue(face),
              GetGValue(face), GetBValue(face));
  return 0;
}
