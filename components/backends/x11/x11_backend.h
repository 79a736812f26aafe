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
// This class is the connection: the display and what the windows share
// (atoms, font, colours, icon), and the event loop that hands each event to
// the window it is for.
#pragma once

#include "backend.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xft/Xft.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace forms {

class X11Form;
class X11MessageBox;
class X11TopLevel;

// The system colours the back end paints with, in the Windows COLOR_*
// numbering that X11Backend::systemColour takes.
enum X11Colour : int {
  kX11ButtonFace = 15,
  kX11ButtonShadow = 16,
  kX11ButtonText = 18,
  kX11ButtonHighlight = 20,
  kX11DarkShadow = 21,
  kX11ButtonLight = 22,
};

// X coordinates and sizes are 16-bit: a description may say anything.
inline int x11Coordinate(std::int32_t v) { return std::clamp<std::int32_t>(v, -32768, 32767); }
inline int x11Extent(std::int32_t v) { return std::clamp<std::int32_t>(v, 1, 32767); }

// Something that receives the X events of one window.
class X11EventTarget {
 public:
  virtual void handleEvent(const XEvent& event) = 0;

 protected:
  ~X11EventTarget() = default;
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
    Atom wmProtocols, wmDeleteWindow, netWmName, netWmIconName, netWmIcon, netWmPid,
        netWmWindowType, netWmWindowTypeNormal, netWmWindowTypeDialog, netWmState,
        netWmStateModal, netWmPing, netWmUserTime, wmClientLeader, utf8String, motifWmHints;
    Atom wmScreen;   // WM_S<screen>: the selection a window manager holds
    Atom timestamp;  // our own property, appended to for a server time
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
  // The program's window group (ICCCM 4.1.11): an unmapped leader window
  // that all the top-level windows name, so that a window manager or a
  // task bar treats them as one program's.
  Window groupLeader() const { return groupLeader_; }
  // The area of the monitor a new window without an owner is centred on:
  // the one under the pointer, else the primary one, else the first;
  // the whole screen when the server tells no monitors.
  Rect monitorArea();
  // The window icon from the executable's resources, as _NET_WM_ICON wants it.
  const std::vector<long>& icon();

  // WM_NAME (ISO 8859-1, as far as it goes) and _NET_WM_NAME (UTF-8).
  void setWindowName(Window window, std::string_view utf8);
  // WM_ICON_NAME and _NET_WM_ICON_NAME, the same way.
  void setIconName(Window window, std::string_view utf8);

  // Whether a window manager runs on our screen: one holds the WM_S<screen>
  // selection (ICCCM 2.8).
  bool windowManagerRunning();
  // The server's time now, read from the PropertyNotify of a zero-length
  // append to a property of `window` (which selects PropertyChangeMask),
  // as ICCCM 2.1 says to get a time stamp without an event.
  Time serverTime(Window window);
  // The time of the last event that carried one: the user's action that
  // the program is answering. The server's time when there was none.
  Time eventTime(Window window);
  // Gives `window` the keyboard, as of `time` (never CurrentTime: a request
  // older than the last focus change then changes nothing, ICCCM 4.1.7).
  void focusWindow(Window window, Time time);
  void addTarget(Window window, X11EventTarget& target, X11TopLevel& topLevel);
  void removeTarget(Window window);
  // Whether `window` is one of ours that the program has not destroyed.
  bool ownsWindow(XID window) const;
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
  // Handles events until `done()` says so.
  template <typename Done>
  void runUntil(Done done);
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
  bool textColourAllocated_ = false;  // by Xft, so ours to free
  Window groupLeader_ = 0;
  std::optional<std::vector<long>> icon_;
  std::vector<Target> targets_;
  X11Form* mainForm_ = nullptr;  // while run() shows it
  X11MessageBox* modal_ = nullptr;  // the open message box: the only window taking input
  std::bitset<256> keysDown_;       // to tell a held key's repeats from new presses
  Time eventTime_ = CurrentTime;    // of the last event that carried a time
  bool quit_ = false;
};

template <typename Done>
void X11Backend::runUntil(Done done) {
  while (!done()) {
    XEvent event;
    XNextEvent(display_, &event);
    dispatch(event);
  }
}

}  // namespace forms
