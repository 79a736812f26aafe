// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The floor: linedraw's window, button and line written straight against the
// Windows API, with no component layer, no stored description and no C++
// runtime in the way. The benchmarks compare linedraw.exe with this program;
// whatever it costs is the least the same window and pixels can cost.
//
// It matches what the Win32 back end does: the same window class style,
// frame styles, outer position, client size and caption, a BS_PUSHBUTTON of
// the same rectangle and font that has the focus, and per pixel a GetDC,
// SetPixelV and ReleaseDC of the form.
#include <windows.h>
#include <commctrl.h>

namespace {

constexpr wchar_t kClass[] = L"FloorForm";
constexpr int kButtonId = 1;

// The stored description's layout, client coordinates.
constexpr RECT kOuter{520, 280, 0, 0};
constexpr int kClientWidth = 462, kClientHeight = 395;
constexpr int kAreaLeft = 13, kAreaTop = 16, kAreaWidth = 437, kAreaHeight = 291;
constexpr int kButtonLeft = 176, kButtonTop = 326, kButtonWidth = 110, kButtonHeight = 43;

HWND g_lastFocus;

void plot(HWND form, int x, int y, COLORREF colour) {
  if (x < 0 || y < 0 || x >= kAreaWidth || y >= kAreaHeight) return;
  HDC dc = GetDC(form);
  if (dc) {
    SetPixelV(dc, kAreaLeft + x, kAreaTop + y, colour & 0x00FFFFFF);
    ReleaseDC(form, dc);
  }
}

// Bresenham from (x0, y0) to (x1, y1), one pixel write per pixel; ties on
// the minor axis stay where they are, as in linedraw.
void drawLine(HWND form, int x0, int y0, int x1, int y1, COLORREF colour) {
  int dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y1 - y0 : y0 - y1;
  int sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
  int x = x0, y = y0;
  plot(form, x, y, colour);
  if (dy < dx) {
    int d = 2 * dy - dx;
    for (int i = 1; i <= dx; ++i) {
      if (d > 0) {
        d += 2 * (dy - dx);
        y += sy;
      } else {
        d += 2 * dy;
      }
      x += sx;
      plot(form, x, y, colour);
    }
  } else {
    int d = 2 * dx - dy;
    for (int i = 1; i <= dy; ++i) {
      if (d > 0) {
        d += 2 * (dx - dy);
        x += sx;
      } else {
        d += 2 * dx;
      }
      y += sy;
      plot(form, x, y, colour);
    }
  }
}

// The form never keeps the focus itself: it goes back to the control that
// had it, or to the first tab stop.
void focusControl(HWND form) {
  HWND target = g_lastFocus && IsWindow(g_lastFocus) ? g_lastFocus : GetNextDlgTabItem(form, nullptr, FALSE);
  if (target) SetFocus(target);
}

LRESULT CALLBACK FormProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND:
      if (lParam && LOWORD(wParam) == kButtonId && HIWORD(wParam) == BN_CLICKED)
        drawLine(hwnd, 0, 0, 300, 200, RGB(0, 0, 0));
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(hwnd, focus)) g_lastFocus = focus;
      } else if (!IsIconic(hwnd)) {
        focusControl(hwnd);
      }
      return 0;
    case WM_SETFOCUS: focusControl(hwnd); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = FormProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  wc.lpszClassName = kClass;
  wc.hIcon = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                           GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
  wc.hIconSm = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  RegisterClassExW(&wc);

  constexpr DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  constexpr DWORD exStyle = WS_EX_CONTROLPARENT;
  RECT frame{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  HWND form =
      CreateWindowExW(exStyle, kClass, L"Form1", style, kOuter.left, kOuter.top, frame.right - frame.left,
                      frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
  if (!form) return 1;
  HWND button = CreateWindowExW(0, L"BUTTON", L"Button1", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                                kButtonLeft, kButtonTop, kButtonWidth, kButtonHeight, form,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(kButtonId)), instance, nullptr);
  if (!button) return 1;
  SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);

  ShowWindow(form, SW_SHOWDEFAULT);
  UpdateWindow(form);
  SetFocus(button);

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    HWND top = GetAncestor(msg.hwnd, GA_ROOT);
    if (top && IsDialogMessageW(top, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}
