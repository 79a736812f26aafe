// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT

#include "win32_backend.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <utility>

#include "exception.h"

namespace forms {

namespace {

constexpr wchar_t kFormClass[] = L"FormsWin32Form";

std::exception_ptr g_parkedError;

// A DC of a window's client area, held for one scope only.
class ClientDC {
 public:
  explicit ClientDC(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
  ~ClientDC() {
    if (dc_) ReleaseDC(hwnd_, dc_);
  }
  ClientDC(const ClientDC&) = delete;
  ClientDC& operator=(const ClientDC&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND hwnd_;
  HDC dc_;
};

// Enter on a focused push button: the dialog manager would send IDOK to the
// form (which has no default button) instead of clicking the button. The
// message loop therefore clicks it itself, once per key-down (auto-repeat of a
// held key is not a new press), and the key goes no further, so no WM_CHAR
// follows for the dialog manager to beep at. Doing this in the loop rather
// than in a subclass of the button keeps the button's own messages free of a
// window-property lookup, which is a round trip to the server under Wine.
bool clickOnEnter(const MSG& msg) {
  if (msg.message != WM_KEYDOWN || msg.wParam != VK_RETURN || !msg.hwnd) return false;
  wchar_t cls[16];
  if (!GetClassNameW(msg.hwnd, cls, 16) || lstrcmpiW(cls, L"Button") != 0) return false;
  LONG_PTR kind = GetWindowLongPtrW(msg.hwnd, GWL_STYLE) & BS_TYPEMASK;
  if (kind != BS_PUSHBUTTON && kind != BS_DEFPUSHBUTTON) return false;
  if (!(msg.lParam & (1 << 30)))
    SendMessageW(GetParent(msg.hwnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(msg.hwnd), BN_CLICKED),
                 reinterpret_cast<LPARAM>(msg.hwnd));
  return true;
}

}  // namespace

void parkException(std::exception_ptr error) {
  if (!g_parkedError) g_parkedError = std::move(error);
  PostQuitMessage(1);
}

std::wstring toWide(std::string_view utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string toUtf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                              nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

// ---- Win32Form ------------------------------------------------------------

LRESULT CALLBACK Win32Form::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<Win32Form*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == WM_NCCREATE) {
    self = static_cast<Win32Form*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    // The window's last message: the object lets go of it, and the system's
    // own clean-up still runs on this handle.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    self->hwnd_ = nullptr;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
  try {
    return self->handleMessage(msg, wParam, lParam);
  } catch (...) {
    parkException(std::current_exception());
    return 0;
  }
}

LRESULT Win32Form::handleMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND: onCommand(LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam)); return 0;
    case WM_ACTIVATE: onActivate(LOWORD(wParam)); return 0;
    case WM_SETFOCUS: onSetFocus(); return 0;
    case WM_DESTROY: onDestroy(); return 0;
  }
  return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

void Win32Form::onCommand(int id, HWND control, UINT code) {
  if (!control || code != BN_CLICKED) return;
  for (const Button& b : buttons_)
    if (b.id == id) b.events->buttonClicked();
}

void Win32Form::onActivate(UINT state) {
  if (state == WA_INACTIVE) {
    HWND focus = GetFocus();
    if (focus && IsChild(hwnd_, focus)) lastFocus_ = focus;
  } else if (!IsIconic(hwnd_)) {
    onSetFocus();
  }
}

// The form itself never keeps the focus: it passes it on to the control that
// had it last, or to the first button.
void Win32Form::onSetFocus() {
  if (lastFocus_ && IsWindow(lastFocus_)) SetFocus(lastFocus_);
  else focusFirstButton();
}

// The first button added is the first in tab order.
void Win32Form::focusFirstButton() {
  if (!buttons_.empty()) SetFocus(buttons_.front().hwnd);
}

void Win32Form::onDestroy() {
  if (FormEvents* events = std::exchange(events_, nullptr)) events->formClosed();
}

Win32Form::~Win32Form() {
  events_ = nullptr;
  buttons_.clear();
  if (hwnd_) DestroyWindow(hwnd_);
}

void Win32Form::addButton(const ButtonSpec& params, ButtonEvents& events) {
  int id = nextControlId_++;
  std::wstring caption = toWide(params.caption);
  // Each new child goes below its siblings in the Z order, which is the order
  // the dialog keys move the focus in: the core adds buttons in tab order.
  HWND hwnd =
      CreateWindowExW(0, L"BUTTON", caption.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                      params.bounds.left, params.bounds.top, params.bounds.width, params.bounds.height, hwnd_,
                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
  if (!hwnd) throw EInvalidOperation("Cannot create the button \"" + params.caption + "\"");
  SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), FALSE);
  buttons_.push_back({id, hwnd, &events});
}

std::unique_ptr<BackendCanvas> Win32Form::createCanvas(Rect) { return std::make_unique<Win32Canvas>(*this); }

// ---- Win32Canvas ----------------------------------------------------------

void Win32Canvas::setPixel(std::int32_t x, std::int32_t y, Rgb colour) {
  HWND hwnd = form_.hwnd();
  if (!hwnd) pixelNotDrawn();  // the window has gone (and GetDC(nullptr) would be the whole screen)
  ClientDC dc(hwnd);
  if (!dc.get()) pixelNotDrawn();
  // Its result is not checked: a pixel outside the visible part of the
  // window is clipped by the system, which is no failure.
  SetPixelV(dc.get(), x, y, colour);
}

// ---- Win32Backend ---------------------------------------------------------

Win32Backend::Win32Backend() : instance_(GetModuleHandleW(nullptr)) {}

void Win32Backend::start() {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  registerFormClass();
}

void Win32Backend::registerFormClass() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // A resize repaints the whole client area, as the window system's repaint
  // is what clears whatever was drawn on the form.
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = Win32Form::WndProc;
  wc.hInstance = instance_;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  wc.lpszClassName = kFormClass;
  // Without the icon resource the system's default icon is used.
  wc.hIcon = static_cast<HICON>(LoadImageW(instance_, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                           GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
  wc.hIconSm =
      static_cast<HICON>(LoadImageW(instance_, L"MAINICON", IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                    GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  RegisterClassExW(&wc);
}

std::optional<std::vector<std::uint8_t>> Win32Backend::findResource(std::string_view name) {
  std::wstring wname = toWide(name);
  HRSRC info = FindResourceW(instance_, wname.c_str(), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  if (!info) return std::nullopt;
  HGLOBAL loaded = LoadResource(instance_, info);
  DWORD size = SizeofResource(instance_, info);
  const auto* data = static_cast<const std::uint8_t*>(loaded ? LockResource(loaded) : nullptr);
  if (!data) return std::nullopt;
  return std::vector<std::uint8_t>(data, data + size);
}

std::string Win32Backend::applicationTitle() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  size_t slash = path.find_last_of(L"\\/");
  std::wstring file = slash == std::wstring::npos ? path : path.substr(slash + 1);
  size_t dot = file.find_last_of(L'.');
  if (dot != std::wstring::npos && dot > 0) file.resize(dot);
  return toUtf8(file);
}

namespace {

// A window size as CreateWindowEx takes it, from a client size and the frame
// around it, added in 64 bits: a description may ask for any client size.
int outerSize(std::int32_t client, LONG frame) {
  std::int64_t size = std::int64_t(client) + frame;
  return int(
      std::clamp<std::int64_t>(size, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

std::unique_ptr<BackendForm> Win32Backend::createForm(const FormSpec& params, FormEvents& events) {
  constexpr DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  constexpr DWORD exStyle = WS_EX_CONTROLPARENT;
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);

  auto form = std::make_unique<Win32Form>(instance_, events);
  std::wstring caption = toWide(params.caption);
  // The outer corner goes exactly where the description puts it.
  HWND hwnd = CreateWindowExW(exStyle, kFormClass, caption.c_str(), style, params.bounds.left,
                              params.bounds.top, outerSize(params.bounds.width, frame.right - frame.left),
                              outerSize(params.bounds.height, frame.bottom - frame.top), nullptr, nullptr,
                              instance_, form.get());
  if (!hwnd) throw EInvalidOperation("Cannot create the window \"" + params.caption + "\"");
  return form;
}

void Win32Backend::run(BackendForm& form) {
  // The core hands back only forms this back end made.
  mainForm_ = &static_cast<Win32Form&>(form);
  HWND main = mainForm_->hwnd();
  ShowWindow(main, SW_SHOWDEFAULT);
  UpdateWindow(main);
  mainForm_->focusFirstButton();

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (clickOnEnter(msg)) continue;
    HWND top = GetAncestor(msg.hwnd, GA_ROOT);
    if (top && IsDialogMessageW(top, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  mainForm_ = nullptr;
  if (g_parkedError) std::rethrow_exception(std::exchange(g_parkedError, nullptr));
}

void Win32Backend::quit() { PostQuitMessage(0); }

Answer Win32Backend::messageBox(std::string_view title, std::string_view text) {
  std::wstring wtitle = toWide(title);
  std::wstring wtext = toWide(text);
  // A box raised while the main window runs (an error in a click) is owned
  // by it; once the box is answered the window is active again with the
  // focus where it was, so the keyboard works at once. Outside the loop (an
  // error at start-up) there is no window to give back: the box stands alone.
  HWND owner = mainForm_ ? mainForm_->hwnd() : nullptr;
  HWND focus = owner ? GetFocus() : nullptr;
  if (focus && !IsChild(owner, focus)) focus = nullptr;
  int answer = MessageBoxW(owner, wtext.c_str(), wtitle.c_str(),
                           MB_OKCANCEL | MB_ICONERROR | (owner ? MB_APPLMODAL : MB_TASKMODAL));
  if (owner && IsWindow(owner)) {
    SetActiveWindow(owner);
    if (focus && IsWindow(focus)) SetFocus(focus);
  }
  return answer == IDOK ? Answer::Ok : Answer::Cancel;
}

}  // namespace forms
