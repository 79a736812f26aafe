// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
//
// The connection to the X server and what the program's windows share on
// it: the atoms, the caption font, the colours, the icon, the window group,
// the monitors, the server's time and the keyboard focus. Only the back
// end's folder sees the X headers.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/Xft/Xft.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "backend.h"
#include "x11_text.h"

namespace forms {

// X coordinates and sizes are 16-bit: a description may say anything.
inline int x11Coordinate(std::int32_t v) { return std::clamp<std::int32_t>(v, -32768, 32767); }
inline int x11Extent(std::int32_t v) { return std::clamp<std::int32_t>(v, 1, 32767); }

class X11Connection {
 public:
  struct Atoms {
    Atom wmProtocols, wmDeleteWindow, netWmName, netWmIconName, netWmIcon, netWmPid, netWmWindowType,
        netWmWindowTypeNormal, netWmWindowTypeDialog, netWmState, netWmStateModal, netWmPing, netWmUserTime,
        wmClientLeader, utf8String, motifWmHints;
    Atom wmScreen;   // WM_S<screen>: the selection a window manager holds
    Atom timestamp;  // our own property, appended to for a server time
    Atom atSpiBus;   // where the accessibility bus's launcher names the bus
  };

  // Connects to the display named by DISPLAY and sets up what the windows
  // share; nothing, with the reason in `error`, when it cannot.
  static std::unique_ptr<X11Connection> open(std::string& error);
  ~X11Connection();
  X11Connection(const X11Connection&) = delete;
  X11Connection& operator=(const X11Connection&) = delete;

  Display* display() const { return display_; }
  int screen() const { return screen_; }
  Window root() const { return RootWindow(display_, screen_); }
  Visual* visual() const { return visual_; }
  Colormap colormap() const { return colormap_; }
  int depth() const { return depth_; }
  const Atoms& atoms() const { return atoms_; }
  // Whether a held key repeats as presses without releases between them.
  bool detectableRepeat() const { return detectableRepeat_; }

  // How many of the screen's pixels a program pixel is across (a whole
  // number, 1 or more): from the desktop's Xft.dpi, or LINEDRAW_SCALE.
  int scale() const { return scale_; }
  // A coordinate or a size in program pixels as the screen's, within what
  // X can hold.
  int deviceCoordinate(std::int32_t v) const { return x11Coordinate(clampToInt(std::int64_t(v) * scale_)); }
  int deviceExtent(std::int32_t v) const { return x11Extent(clampToInt(std::int64_t(v) * scale_)); }

  // The caption font at the program's pixel size, which the message box is
  // laid out with (none when the desktop has no font for it); the same at
  // the screen's size, which text is drawn with; and the captions' colour
  // for Xft.
  X11Font* font() const { return font_.get(); }
  X11Font* deviceFont() const { return deviceFont_ ? deviceFont_.get() : font_.get(); }
  const XftColor& textColour() const { return textColour_; }
  // The X pixel value of a screen colour (0x00BBGGRR).
  unsigned long pixel(Rgb colour);
  // The X pixel value of a system colour (the Windows COLOR_* numbering).
  unsigned long systemPixel(int index);

  // The window icon from the executable's resources, as _NET_WM_ICON wants
  // it; empty when there is none.
  const std::vector<long>& icon() const { return icon_; }
  // The program's window group (ICCCM 4.1.11): an unmapped leader window
  // that every top-level window names, so that a window manager or a task
  // bar treats them as one program's.
  Window groupLeader() const { return groupLeader_; }

  // WM_CLASS: the program's resource name and class.
  void setWindowClass(Window window);
  // WM_NAME (ISO 8859-1, as far as it goes) and _NET_WM_NAME (UTF-8).
  void setWindowName(Window window, std::string_view utf8);
  // WM_ICON_NAME and _NET_WM_ICON_NAME, the same way.
  void setIconName(Window window, std::string_view utf8);

  // The area of the monitor a window without an owner is centred on: the
  // one under the pointer, else the primary one, else the first (RandR);
  // the whole screen when the server tells of no monitors.
  Rect monitorArea();

  // Whether a window manager runs on our screen: one holds the WM_S<screen>
  // selection (ICCCM 2.8).
  bool windowManagerRunning();
  // The server's time now, read from the PropertyNotify of a zero-length
  // append to a property of `window` (which selects PropertyChangeMask),
  // as ICCCM 2.1 says to get a time stamp without an event.
  Time serverTime(Window window);
  // Gives `window` the keyboard, as of `time` (never CurrentTime: a request
  // older than the last focus change then changes nothing, ICCCM 4.1.7).
  void focusWindow(Window window, Time time);

 private:
  explicit X11Connection(Display* display);
  void internAtoms();
  void readScale();
  void openFont();
  static std::int32_t clampToInt(std::int64_t v) {
    return std::int32_t(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
  }
  void makeGroupLeader();

  Display* display_;
  int screen_;
  Visual* visual_;
  Colormap colormap_;
  int depth_;
  bool trueColour_;
  bool detectableRepeat_ = false;
  Atoms atoms_{};
  int scale_ = 1;
  std::unique_ptr<X11Font> font_, deviceFont_;  // the second only at a scale above 1
  XftColor textColour_{};
  bool textColourAllocated_ = false;          // by Xft, so ours to free
  std::map<Rgb, unsigned long> colourCells_;  // on a colour-mapped screen
  std::vector<long> icon_;
  Window groupLeader_ = 0;
};

}  // namespace forms
