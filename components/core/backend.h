// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The one interface between the portable component core and a windowing back
// end. A back end is picked at link time: each back-end folder has a factory
// file that defines createBackend(), and an executable links exactly one.
//
// Ownership runs one way: the core owns every window and canvas it has the
// back end create (as unique_ptrs) and destroys them, children first, before
// it lets the back end go. Events run one way too: the back end calls the
// sink it was given with each window or button, and the core takes it from
// there (handler, error guard). The core never sees a platform type.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace forms {

// A colour as the screen takes it: 0x00BBGGRR.
using Rgb = std::uint32_t;

struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

// What a top-level window is created from. `bounds.left/top` is the outer
// top-left corner on the screen; `bounds.width/height` is the client size (the
// frame is added around it).
struct FormSpec {
  Rect bounds;
  std::string caption;
};

// A push button; `bounds` is relative to the form's client area.
struct ButtonSpec {
  Rect bounds;
  std::string caption;
};

enum class Answer { Ok, Cancel };

// Called by the back end when the user closes a form.
class FormEvents {
 public:
  virtual void formClosed() = 0;

 protected:
  ~FormEvents() = default;
};

// Called by the back end once per press of a button: mouse click, or Space or
// Enter while the button has the focus.
class ButtonEvents {
 public:
  virtual void buttonClicked() = 0;

 protected:
  ~ButtonEvents() = default;
};

// Pixels on a form's client area. The core has already clipped each write to
// its drawing area and to what client coordinates can hold, so (x, y) are
// client coordinates, never negative, inside the area the canvas was created
// for. Every write is visible at once: there is no frame to finish.
class BackendCanvas {
 public:
  virtual ~BackendCanvas() = default;
  // A pixel that cannot reach the screen (the window has gone, or it has no
  // drawing surface) is reported with pixelNotDrawn(). One that merely lies
  // outside the visible part of the window is no failure.
  virtual void setPixel(std::int32_t x, std::int32_t y, Rgb colour) = 0;
  // The screen colour of a system colour index (the Windows COLOR_* numbering).
  virtual Rgb systemColour(int index) = 0;
};

// Raises the core's error for a pixel that could not be drawn; it does not
// return. A canvas calls it rather than answering with a status, so that
// the core's write can end in the canvas's own: every pixel of a line passes
// there.
[[noreturn]] void pixelNotDrawn();

// A top-level window. Destroying it destroys the window and its buttons and
// reports nothing back; its canvases are destroyed before it.
class BackendForm {
 public:
  virtual ~BackendForm() = default;
  // Buttons take the keyboard focus in the order they are added.
  virtual void addButton(const ButtonSpec& params, ButtonEvents& events) = 0;
  // `area` is the drawing area in client coordinates.
  virtual std::unique_ptr<BackendCanvas> createCanvas(Rect area) = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Connects to the window system (and loads the application's icon); called
  // once, before the first window is created.
  virtual void start() = 0;

  // A raw-data resource of the executable, by name (case-insensitive).
  virtual std::optional<std::vector<std::uint8_t>> findResource(std::string_view name) = 0;
  // Shown in message box captions: the executable's file name without extension.
  virtual std::string applicationTitle() = 0;

  // Created hidden; run() shows the main form.
  virtual std::unique_ptr<BackendForm> createForm(const FormSpec& params, FormEvents& events) = 0;

  // Shows `mainForm` with the focus on its first button and processes events
  // until quit() is called (where the back end waits(): see below).
  virtual void run(BackendForm& mainForm) = 0;
  virtual void quit() = 0;

  // A modal message box with OK and Cancel. Works before start() too.
  virtual Answer messageBox(std::string_view title, std::string_view text) = 0;

  // ---- A back end that cannot wait ----
  // One whose events come from its host's own loop (a web page's) cannot
  // wait for the user, and says so here. Then run() shows the form and
  // returns at once, and each event reaches the core from the host's
  // callback; the core asks the user through askUser() alone; and once
  // quit() has been called, the back end calls the function given to
  // whenQuit() after the event in which it was: that ends the program and
  // returns its exit status, for the back end to report.
  virtual bool waits() const { return true; }
  virtual void whenQuit(std::function<int()> /*end*/) {}
  // The message box, its answer given to `answered`: before this returns
  // where the back end waits, from the host's event later where it does not.
  virtual void askUser(std::string_view title, std::string_view text, std::function<void(Answer)> answered) {
    answered(messageBox(title, text));
  }
};

// Defined by the factory file of the back end linked into the executable.
std::unique_ptr<Backend> createBackend();

}  // namespace forms
