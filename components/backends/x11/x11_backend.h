// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The X11 back end: the program's windows as plain X windows through Xlib,
// captions drawn with Xft, no toolkit. Only this folder sees the X headers.
//
// Every window is an X window of its own: a form is a top-level window whose
// background the server fills with the button face on every exposure (so a
// repaint wipes whatever was drawn, as on Windows), a button is a child
// window that the back end paints itself, and the message box is a
// top-level window of the back end with a text child and two buttons.
//
// The back end composes the rooms that do the work: the connection and what
// the windows share on it (x11_connection), the event loop (x11_event_loop),
// the top-level windows (x11_toplevel: a form's in x11_form, the message
// box in x11_message_box) and their push buttons (x11_button).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend.h"
#include "x11_accessibility.h"
#include "x11_connection.h"
#include "x11_event_loop.h"

namespace forms {

class X11Form;

class X11Backend final : public Backend {
 public:
  X11Backend();
  ~X11Backend() override;
  X11Backend(const X11Backend&) = delete;
  X11Backend& operator=(const X11Backend&) = delete;

  // Connects to the display named by DISPLAY; an error saying why when it
  // cannot be opened.
  void start() override;
  std::optional<std::vector<std::uint8_t>> findResource(std::string_view name) override;
  std::string applicationTitle() override;

  std::unique_ptr<BackendForm> createForm(const FormSpec& params, FormEvents& events) override;

  void run(BackendForm& mainForm) override;
  void quit() override { quit_ = true; }

  // Before start() it connects to the display itself; with no display to
  // show it on, the message goes to standard error and the answer is
  // Cancel.
  Answer messageBox(std::string_view title, std::string_view text) override;

 private:
  // Opens the display once; false with the reason in `error` when there is
  // none.
  bool connect(std::string& error);

  std::unique_ptr<X11Connection> connection_;
  std::unique_ptr<X11EventLoop> loop_;
  // What assistive technologies are told, and the watch for their bus.
  std::unique_ptr<Accessibility> accessibility_;
  std::unique_ptr<X11AccessibilityWatch> accessibilityWatch_;
  // The form run() shows, while its window is there: the core destroys
  // forms, and the window goes with its form.
  X11Form* mainForm_ = nullptr;
  Window mainWindow_ = 0;
  bool quit_ = false;
};

}  // namespace forms
