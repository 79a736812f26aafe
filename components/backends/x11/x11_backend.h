// The X11 back end: the program's windows as plain X windows through Xlib,
// captions drawn with Xft, no toolkit. Only this folder sees the X headers.
//
// Every window is an X window of its own: a form is a top-level window whose
// background the server fills with the button face on every exposure (so a
// repaint wipes whatever was drawn, as on Windows), a button is a child
// window that the back end paints itself, and the message box is a
// top-level window of the back end with a text child and two buttons.
#pragma once

#include "backend.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xft/Xft.h>

#include <bitset>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace forms {

class X11Backend;
class X11TopLevel;

// Something that receives the X events of one window.
class X11EventTarget {
 public:
  virtual void handleEvent(const XEvent& event) = 0;

 protected:
  ~X11EventTarget() = default;
};

// A push button in a child window of its own, painted by the back end: face,
// bevel, caption centred, focus mark, pressed look. The mouse clicks it on a
// release inside it; its top-level passes it the keys while it has the focus.
class X11PushButton final : public X11EventTarget {
 public:
  X11PushButton(X11Backend& backend, X11TopLevel& owner, const Rect& bounds, std::string caption,
                std::function<void()> clicked);
  ~X11PushButton();
  X11PushButton(const X11PushButton&) = delete;
  X11PushButton& operator=(const X11PushButton&) = delete;

  Window window() const { return window_; }

  // Whether it is its window's focused control, and whether that window has
  // the keyboard: the focus mark shows when both are true.
  void setFocus(bool focused, bool windowActive);
  // Keys while it has the focus; `repeat` for a held key's auto-repeat.
  void keyPressed(KeySym key, bool repeat);
  void keyReleased(KeySym key);
  // The window lost the keyboard: a held Space no longer clicks.
  void cancelKeys();

  void handleEvent(const XEvent& event) override;

 private:
  void paint();
  void click();

  X11Backend& backend_;
  X11TopLevel& owner_;
  Window window_ = 0;
  GC gc_ = nullptr;
  XftDraw* draw_ = nullptr;
  int width_, height_;
  std::string caption_;
  std::function<void()> clicked_;
  bool focused_ = false, windowActive_ = false;
  bool mouseHeld_ = false, mouseInside_ = false, spaceHeld_ = false;
};

// A top-level window with push buttons: the focus among them, the keys,
// closing through the window manager, and the end of the window.
class X11TopLevel : public X11EventTarget {
 public:
  explicit X11TopLevel(X11Backend& backend) : backend_(backend) {}
  virtual ~X11TopLevel();
  X11TopLevel(const X11TopLevel&) = delete;
  X11TopLevel& operator=(const X11TopLevel&) = delete;

  Window window() const { return window_; }
  bool active() const { return active_; }
  // Maps the window and gives the focus to its first button, the first one
  // added (the core adds them in tab order).
  void show();
  // Gives the focus back to the control that had it (a click focuses).
  void focusButton(X11PushButton& button);
  // Destroys the X window (and its children) now; safe to call twice.
  void destroyWindow();

  void handleEvent(const XEvent& event) override;
  // Keys come to the top-level, which has the keyboard focus, and go on to
  // the focused button; `repeat` for a held key's auto-repeat.
  void handleKey(const XKeyEvent& event, bool press, bool repeat);

 protected:
  // Makes the top-level X window: hidden, with the usual properties.
  void createWindow(const Rect& outer, int width, int height, const std::string& title,
                    bool resizable);
  // Buttons take the focus in the order they are added.
  X11PushButton& addPushButton(const Rect& bounds, std::string caption,
                               std::function<void()> clicked);

  // The window manager asks the window to close.
  virtual void closeRequested() = 0;
  // Frees what draws on the window's children, just before it is destroyed.
  virtual void releaseControls() { buttons_.clear(); }
  // A key the buttons do not take (Escape, ...); true when used.
  virtual bool keyPressed(KeySym /*key*/) { return false; }
  virtual void resized(int /*width*/, int /*height*/) {}

  X11Backend& backend_;
  Window window_ = 0;
  std::vector<std::unique_ptr<X11PushButton>> buttons_;

 private:
  void onFocus(const XFocusChangeEvent& event);
  void moveFocus(int step);
  void refreshFocus();

  std::string title_;
  int focus_ = -1;        // index into buttons_
  bool active_ = false;   // has the keyboard
  bool destroying_ = false;
};

// The window of a form, owned by the core.
class X11Form final : public X11TopLevel, public BackendForm {
 public:
  X11Form(X11Backend& backend, const FormSpec& params, FormEvents& events);
  // Destroys the window and its buttons without reporting a close.
  ~X11Form() override;

  void addButton(const ButtonSpec& params, ButtonEvents& events) override;
  std::unique_ptr<BackendCanvas> createCanvas(Rect area) override;

  // One pixel at client coordinates (never negative), on the screen at
  // once; outside the window's present client area it is not drawn. Once
  // the window has gone, the pixel is reported as not drawn.
  void drawPoint(std::int32_t x, std::int32_t y, Rgb colour);

 private:
  void closeRequested() override;
  void resized(int width, int height) override {
    width_ = width;
    height_ = height;
  }

  FormEvents* events_;
  GC gc_ = nullptr;
  int width_, height_;
  bool haveColour_ = false;
  Rgb colour_ = 0;
};

// Pixels on a form's client area; the core destroys it before the form.
class X11Canvas final : public BackendCanvas {
 public:
  explicit X11Canvas(X11Form& form) : form_(form) {}
  void setPixel(std::int32_t x, std::int32_t y, Rgb colour) override { form_.drawPoint(x, y, colour); }
  Rgb systemColour(int index) override;

 private:
  X11Form& form_;
};

// The back end's own modal message box: the text wrapped, OK and Cancel,
// OK focused; Enter presses the focused button, Escape is Cancel.
class X11MessageBox final : public X11TopLevel {
 public:
  X11MessageBox(X11Backend& backend, std::string_view title, std::string_view text,
                X11TopLevel* owner);
  ~X11MessageBox() override;

  bool answered() const { return answer_.has_value(); }
  Answer answer() const { return answer_.value_or(Answer::Cancel); }

 private:
  class Label;
  void closeRequested() override { answer_ = Answer::Cancel; }
  void releaseControls() override;
  bool keyPressed(KeySym key) override;

  std::unique_ptr<Label> label_;
  std::optional<Answer> answer_;
};

class X11Backend final : public Backend {
 public:
  X11Backend() = default;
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

  // ---- For the windows of the back end ----
  struct Atoms {
    Atom wmProtocols, wmDeleteWindow, netWmName, netWmIcon, netWmPid, netWmWindowType,
        netWmWindowTypeNormal, netWmWindowTypeDialog, netWmState, netWmStateModal, utf8String,
        motifWmHints;
  };
  Display* display() const { return display_; }
  int screen() const { return screen_; }
  Visual* visual() const { return visual_; }
  Colormap colormap() const { return colormap_; }
  int depth() const { return depth_; }
  const Atoms& atoms() const { return atoms_; }
  XftFont* font() const { return font_; }
  // The screen colour of a system colour index (the Windows COLOR_* numbering).
  static Rgb systemColour(int index);
  // The X pixel value of a screen colour (0x00BBGGRR).
  unsigned long pixel(Rgb colour);
  unsigned long systemPixel(int index) { return pixel(systemColour(index)); }
  // The text colour of captions, for Xft.
  const XftColor& textColour() const { return textColour_; }
  // The window icon from the executable's resources, as _NET_WM_ICON wants it.
  const std::vector<long>& icon();

  // WM_NAME (ISO 8859-1, as far as it goes) and _NET_WM_NAME (UTF-8).
  void setWindowName(Window window, std::string_view utf8);
  void addTarget(Window window, X11EventTarget& target, X11TopLevel& topLevel);
  void removeTarget(Window window);
  // A window of ours was destroyed by another program: the program cannot
  // go on. Says so on standard error and ends the process with status 1.
  [[noreturn]] void windowLost(std::string_view what);
  // A form of the core is going away.
  void formDestroyed(const X11Form& form);
  // The program's name for messages on standard error.
  static const std::string& programName();

 private:
  // Opens the display and sets up what the windows share, once; false with
  // the reason in `error` when there is no display.
  bool connect(std::string& error);
  void dispatch(XEvent& event);
  bool trackKey(XEvent& event);

  struct Target {
    Window window;
    X11EventTarget* target;
    X11TopLevel* topLevel;
  };

  Display* display_ = nullptr;
  int screen_ = 0;
  Visual* visual_ = nullptr;
  Colormap colormap_ = 0;
  int depth_ = 0;
  bool trueColour_ = false;
  bool detectableRepeat_ = false;
  std::map<Rgb, unsigned long> colourCells_;  // on a colour-mapped screen
  Atoms atoms_{};
  XftFont* font_ = nullptr;
  XftColor textColour_{};
  std::optional<std::vector<long>> icon_;
  std::vector<Target> targets_;
  X11Form* mainForm_ = nullptr;  // while run() shows it
  X11MessageBox* modal_ = nullptr;  // the open message box: the only window taking input
  std::bitset<256> keysDown_;       // to tell a held key's repeats from new presses
  bool quit_ = false;
};

}  // namespace forms
