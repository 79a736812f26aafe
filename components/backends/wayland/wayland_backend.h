// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The Wayland back end: the program's windows as xdg top-levels drawn in
// shared memory, captions through FreeType, no toolkit. Only this folder
// sees the Wayland headers.
//
// Each window is one surface that the back end draws whole: a form's
// client area is the button face with its buttons painted on it, and the
// program's pixels go into the same image, each one on the screen at once.
// Redrawing the window (a resize, a new scale) starts from the face, so it
// wipes what was drawn, as on Windows.
//
// The back end composes the rooms that do the work: the connection and its
// globals (wayland_connection), the event loop (wayland_event_loop) and the
// seat's input (wayland_seat), the top-level windows (wayland_toplevel: a
// form's in wayland_form, the message box in wayland_message_box) with
// their frames (wayland_frame), their images (wayland_painter), buffers
// (wayland_buffers) and push buttons (wayland_button), and the text
// (wayland_text).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend.h"
#include "wayland_connection.h"
#include "wayland_event_loop.h"

namespace forms {

class WaylandForm;

class WaylandBackend final : public Backend {
 public:
  // On a connection that the choice of back end has opened already.
  explicit WaylandBackend(std::unique_ptr<WaylandConnection> connection);
  ~WaylandBackend() override;
  WaylandBackend(const WaylandBackend&) = delete;
  WaylandBackend& operator=(const WaylandBackend&) = delete;

  // The accessibility bus: the one AT_SPI_BUS_ADDRESS names, else the
  // session bus is asked whether assistive technology is on (there is no
  // root window to announce the bus on).
  void start() override;
  std::optional<std::vector<std::uint8_t>> findResource(std::string_view name) override;
  std::string applicationTitle() override;

  std::unique_ptr<BackendForm> createForm(const FormSpec& params, FormEvents& events) override;

  void run(BackendForm& mainForm) override;
  void quit() override { quit_ = true; }

  Answer messageBox(std::string_view title, std::string_view text) override;

 private:
  std::unique_ptr<WaylandConnection> connection_;
  std::unique_ptr<WaylandEventLoop> loop_;
  // What assistive technologies are told.
  std::unique_ptr<Accessibility> accessibility_;
  // The form run() shows: the core destroys it (and its window) before the
  // back end.
  WaylandForm* mainForm_ = nullptr;
  bool quit_ = false;
};

}  // namespace forms
