// The Windows back end: real top-level windows, BUTTON controls and pixel
// writes through a client-area DC. Only this folder sees <windows.h>.
#pragma once

#include <windows.h>

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend.h"

namespace forms {

std::wstring toWide(std::string_view utf8);
std::string toUtf8(std::wstring_view wide);

// A top-level window. The core holds a pointer to this object (as its
// WindowHandle); the HWND inside goes null once the window is destroyed, so a
// stale handle degrades into a no-op rather than drawing on the desktop.
class Win32Form {
 public:
  Win32Form(FormEvents& events) : events_(&events) {}

  HWND hwnd() const { return hwnd_; }
  // Called by the back end before it tears windows down, so that destroying
  // them no longer reports anything to a core that may already be gone.
  void detach() { events_ = nullptr; }
  void addButton(int id, ButtonEvents& events) { buttons_.push_back({id, &events}); }

  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  LRESULT handleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void onCommand(int id, HWND control, UINT code);
  void onActivate(UINT state);
  void onSetFocus();
  void onDestroy();

  struct Button {
    int id;
    ButtonEvents* events;
  };

  HWND hwnd_ = nullptr;
  FormEvents* events_;
  std::vector<Button> buttons_;
  // The control that had the focus when the window was last deactivated, so
  // that coming back (e.g. after a minimise) gives it the focus again.
  HWND lastFocus_ = nullptr;
};

// Pixels on a rectangle of a form's client area. Each write takes a DC of the
// client area for exactly one SetPixelV and gives it back, so nothing is held
// between writes and nothing can leak per press.
class Win32Canvas final : public BackendCanvas {
 public:
  Win32Canvas(const Win32Form& form, Rect area) : form_(form), area_(area) {}
  void setPixel(std::int32_t x, std::int32_t y, Rgb colour) override;

 private:
  const Win32Form& form_;
  Rect area_;
};

class Win32Backend final : public Backend {
 public:
  Win32Backend();
  ~Win32Backend() override;

  std::optional<std::vector<std::uint8_t>> findResource(std::string_view name) override;
  Rgb systemColour(int index) override;
  std::string applicationTitle() override;

  WindowHandle createForm(const FormSpec& params, FormEvents& events) override;
  WindowHandle createButton(WindowHandle form, const ButtonSpec& params,
                            ButtonEvents& events) override;
  std::unique_ptr<BackendCanvas> createCanvas(WindowHandle form, Rect area) override;

  void run(WindowHandle mainForm) override;
  void quit() override;

  Answer messageBox(std::string_view title, std::string_view text) override;

 private:
  static Win32Form& formOf(WindowHandle handle);
  void registerFormClass();

  HINSTANCE instance_;
  std::vector<std::unique_ptr<Win32Form>> forms_;
  Win32Form* mainForm_ = nullptr;  // while run() loops: owner of message boxes
  int nextControlId_ = 100;  // clear of IDOK/IDCANCEL, which dialog keys send
};

// An exception escaping an event handler cannot unwind through the system's
// frames; the window procedure parks it here and the loop rethrows it.
void parkException(std::exception_ptr error);

}  // namespace forms
