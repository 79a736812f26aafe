// Prints where the window titled Form1 has its client area on the screen and
// the button face colour, for the benchmark script to know which screen
// pixels to watch:  <client x> <client y> <r> <g> <b>
// Exit status 1 while there is no such window.
#include <windows.h>

#include <cstdio>

int main() {
  HWND form = FindWindowW(nullptr, L"Form1");
  if (!form || !IsWindowVisible(form)) return 1;
  POINT origin{0, 0};
  ClientToScreen(form, &origin);
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  std::printf("%ld %ld %d %d %d\n", static_cast<long>(origin.x), static_cast<long>(origin.y),
              GetRValue(face), GetGValue(face), GetBValue(face));
  return 0;
}
