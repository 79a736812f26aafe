// The one interface between the portable component core and a windowing back
// end. A back end is picked at link time: each back-end folder has a factory
// file that defines createBackend(), and an executable links exactly one.
//
// Handles are opaque: the core never sees a platform type. Events flow back
// into the core through the two small sink interfaces below, so that input is
// dispatched by the same code whichever back end produced it.
#pragma once

#include <cstdint>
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
  int tabOrder = 0;
};

enum class Answer { Ok, Cancel };

// Called by the back end when the user closes a form (the core then ends the
// event loop if it was the main form).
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

// A pixel target bound to a rectangle of a form's client area. (0, 0) is the
// rectangle's top-left pixel; writes outside the rectangle are dropped. Every
// write is visible at once: there is no frame to finish.
class BackendCanvas {
 public:
  virtual ~BackendCanvas() = default;
  virtual void setPixel(std::int32_t x, std::int32_t y, Rgb colour) = 0;
};

struct OpaqueWindow;
using WindowHandle = OpaqueWindow*;

class Backend {
 public:
  virtual ~Backend() = default;

  // A raw-data resource of the executable, by name (case-insensitive).
  virtual std::optional<std::vector<std::uint8_t>> findResource(std::string_view name) = 0;
  // The screen colour of a system colour index (the Windows COLOR_* numbering).
  virtual Rgb systemColour(int index) = 0;
  // Shown in message box captions: the executable's file name without extension.
  virtual std::string applicationTitle() = 0;

  // Windows are created hidden; run() shows the main form. Handles stay valid
  // until the back end is destroyed.
  virtual WindowHandle createForm(const FormSpec& params, FormEvents& events) = 0;
  virtual WindowHandle createButton(WindowHandle form, const ButtonSpec& params,
                                    ButtonEvents& events) = 0;
  virtual std::unique_ptr<BackendCanvas> createCanvas(WindowHandle form, Rect area) = 0;

  // Shows `mainForm` with the focus on its first control and processes events
  // until quit() is called.
  virtual void run(WindowHandle mainForm) = 0;
  virtual void quit() = 0;

  // A modal message box with OK and Cancel.
  virtual Answer messageBox(std::string_view title, std::string_view text) = 0;
};

// Defined by the factory file of the back end linked into the executable.
std::unique_ptr<Backend> createBackend();

}  // namespace forms
