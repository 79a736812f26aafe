// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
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

// A top-level window, shaped like the classic scratch program: the static
// window procedure forwards to the object passed through CreateWindowEx. The
// HWND inside goes null once the window is destroyed, so that a canvas left
// over can tell that its window has gone.
class Win32Form final : public BackendForm {
 public:
  Win32Form(HINSTANCE instance, FormEvents& events) : instance_(instance), events_(&events) {}
  // Destroys the window without reporting it: the core is taking it down.
  ~Win32Form() override;

  void addButton(const ButtonSpec& params, ButtonEvents& events) override;
  std::unique_ptr<BackendCanvas> createCanvas(Rect area) override;

  HWND hwnd() const { return hwnd_; }
  void focusFirstButton();

  static LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  LRESULT handleMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void onCommand(int id, HWND control, UINT code);
  void onActivate(UINT state);
  void onSetFocus();
  void onDestroy();

  struct Button {
    int id;
    HWND hwnd;
    ButtonEvents* events;
  };

  HINSTANCE instance_;
  HWND hwnd_ = nullptr;
  FormEvents* events_;
  std::vector<Button> buttons_;
  int nextControlId_ = 100;  // clear of IDOK/IDCANCEL, which dialog keys send
  // The control that had the focus when the window was last deactivated, so
  // that coming back (e.g. after a minimise) gives it the focus again.
  HWND lastFocus_ = nullptr;
};

// Pixels on a form's client area. Each write takes a DC of the client area
// for exactly one SetPixelV and gives it back, so nothing is held between
// writes and nothing can leak per press.
class Win32Canvas final : public BackendCanvas {
 public:
  explicit Win32Canvas(const Win32Form& form) : form_(form) {}
  void setPixel(std::int32_t x, std::int32_t y, Rgb colour) override;
  Rgb systemColour(int index) override { return GetSysColor(index); }

 private:
  const Win32Form& form_;
};

class Win32Backend final : public Backend {
 public:
  Win32Backend();

  void start() override;
  std::optional<std::vector<std::uint8_t>> findResource(std::string_view name) override;
  std::string applicationTitle() override;

  std::unique_ptr<BackendForm> createForm(const FormSpec& params, FormEvents& events) override;

  void run(BackendForm& mainForm) override;
  void quit() override;

  Answer messageBox(std::string_view title, std::string_view text) override;

 private:
  void registerFormClass();

  HINSTANCE instance_;
  Win32Form* mainForm_ = nullptr;  // while run() loops: owner of message boxes
};

// An exception escaping the window procedure cannot unwind through the
// system's frames; the window procedure parks it here, and run() rethrows it
// once the loop has ended.
void parkException(std::exception_ptr error);

}  // namespace forms
