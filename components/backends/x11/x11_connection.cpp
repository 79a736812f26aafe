// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
//
// The connection to the X server and what the windows share on it.
#include "x11_connection.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "icon_images.h"
#include "system_colours.h"
#include "native_program.h"
#include "resource_records.h"
#include "x11_scale.h"
#include "x11_text.h"

namespace forms {

namespace {

// The caption font: the desktop's sans-serif at the size of the Windows GUI
// font, anti-aliased; its pixel size is multiplied by the scale.
constexpr int kFontPixels = 12;
std::string fontPattern(int pixels) {
  return "sans-serif:pixelsize=" + std::to_string(pixels) + ":antialias=true";
}

// MAINICON's images one after the other, as _NET_WM_ICON wants them: width,
// height and the ARGB pixels of each, as longs.
std::vector<long> windowIcon() {
  std::vector<long> property;
  auto data = findResourceRecord(nativeResourceSection(), "MAINICON");
  if (!data) return property;
  for (const IconImage& image : decodeIconImages(*data)) {
    property.push_back(long(image.width));
    property.push_back(long(image.height));
    property.insert(property.end(), image.argb.begin(), image.argb.end());
  }
  return property;
}

}  // namespace

std::unique_ptr<X11Connection> X11Connection::open(std::string& error) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    error = "no X display to show the window on: DISPLAY is not set";
    return nullptr;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    error = std::string("cannot open the X display \"") + name + "\"";
    return nullptr;
  }
  return std::unique_ptr<X11Connection>(new X11Connection(display));
}

X11Connection::X11Connection(Display* display)
    : display_(display),
      screen_(DefaultScreen(display)),
      visual_(DefaultVisual(display, screen_)),
      colormap_(DefaultColormap(display, screen_)),
      depth_(DefaultDepth(display, screen_)),
      trueColour_(visual_->c_class == TrueColor) {
  // A write to a server that has gone away must come back as an error that
  // the back end's handler reports, not as a signal that ends the process
  // without a word.
  std::signal(SIGPIPE, SIG_IGN);
  // Held keys then repeat as presses without releases between them, which
  // is how a repeat is told from a new press.
  Bool detectable = False;
  XkbSetDetectableAutoRepeat(display_, True, &detectable);
  detectableRepeat_ = detectable;
  internAtoms();
  readScale();
  openFont();
  icon_ = windowIcon();
  makeGroupLeader();
}

// The windows of the program have gone by now.
X11Connection::~X11Connection() {
  if (textColourAllocated_) XftColorFree(display_, visual_, colormap_, &textColour_);
  deviceFont_.reset();
  font_.reset();
  XDestroyWindow(display_, groupLeader_);
  XCloseDisplay(display_);
}

void X11Connection::internAtoms() {
  std::string wmScreen = "WM_S" + std::to_string(screen_);
  std::pair<Atom*, const char*> atoms[] = {
      {&atoms_.wmProtocols, "WM_PROTOCOLS"},
      {&atoms_.wmDeleteWindow, "WM_DELETE_WINDOW"},
      {&atoms_.netWmName, "_NET_WM_NAME"},
      {&atoms_.netWmIconName, "_NET_WM_ICON_NAME"},
      {&atoms_.netWmIcon, "_NET_WM_ICON"},
      {&atoms_.netWmPid, "_NET_WM_PID"},
      {&atoms_.netWmWindowType, "_NET_WM_WINDOW_TYPE"},
      {&atoms_.netWmWindowTypeNormal, "_NET_WM_WINDOW_TYPE_NORMAL"},
      {&atoms_.netWmWindowTypeDialog, "_NET_WM_WINDOW_TYPE_DIALOG"},
      {&atoms_.netWmState, "_NET_WM_STATE"},
      {&atoms_.netWmStateModal, "_NET_WM_STATE_MODAL"},
      {&atoms_.netWmPing, "_NET_WM_PING"},
      {&atoms_.netWmUserTime, "_NET_WM_USER_TIME"},
      {&atoms_.wmClientLeader, "WM_CLIENT_LEADER"},
      {&atoms_.utf8String, "UTF8_STRING"},
      {&atoms_.motifWmHints, "_MOTIF_WM_HINTS"},
      {&atoms_.wmScreen, wmScreen.c_str()},
      {&atoms_.timestamp, "_LINEDRAW_TIMESTAMP"},
      {&atoms_.atSpiBus, "AT_SPI_BUS"},
  };
  char* names[std::size(atoms)];
  Atom values[std::size(atoms)];
  for (std::size_t i = 0; i < std::size(atoms); ++i) names[i] = const_cast<char*>(atoms[i].second);
  XInternAtoms(display_, names, int(std::size(atoms)), False, values);
  for (std::size_t i = 0; i < std::size(atoms); ++i) *atoms[i].first = values[i];
}

void X11Connection::readScale() {
  const char* forced = std::getenv("LINEDRAW_SCALE");
  if (forced && *forced) {
    if (auto scale = x11ScaleFromVariable(forced)) {
      scale_ = *scale;
      return;
    }
    std::fprintf(stderr,
                 "%s: LINEDRAW_SCALE=%s is not a whole number from 1 to %d; the screen's scale is used\n",
                 nativeProgramName().c_str(), forced, kX11MaxScale);
  }
  // Read by Xlib from the root window when it connected: nothing to ask
  // the server.
  scale_ = x11ScaleFromResources(XResourceManagerString(display_));
}

void X11Connection::openFont() {
  font_ = X11Font::open(display_, screen_, fontPattern(kFontPixels));
  if (!font_)
    std::fprintf(stderr, "%s: no font for \"%s\"; captions are not drawn\n", nativeProgramName().c_str(),
                 fontPattern(kFontPixels).c_str());
  if (font_ && scale_ > 1) deviceFont_ = X11Font::open(display_, screen_, fontPattern(kFontPixels * scale_));
  Rgb text = defaultSystemColour(kButtonTextColour);
  XRenderColor colour{std::uint16_t((text & 0xFF) * 0x101), std::uint16_t((text >> 8 & 0xFF) * 0x101),
                      std::uint16_t((text >> 16 & 0xFF) * 0x101), 0xFFFF};
  // On a colour-mapped screen whose cells are all taken this fails; the
  // captions then take the nearest colour there is, which is not ours to
  // free.
  textColourAllocated_ = XftColorAllocValue(display_, visual_, colormap_, &colour, &textColour_);
  if (!textColourAllocated_) {
    textColour_.pixel = pixel(text);
    textColour_.color = colour;
  }
}

// The group leader is never mapped; it carries what ICCCM asks of a client
// leader: the class, the machine and the process.
void X11Connection::makeGroupLeader() {
  groupLeader_ = XCreateSimpleWindow(display_, root(), -1, -1, 1, 1, 0, 0, 0);
  XSetWMProperties(display_, groupLeader_, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
  setWindowClass(groupLeader_);
  long pid = long(getpid());
  XChangeProperty(display_, groupLeader_, atoms_.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  XChangeProperty(display_, groupLeader_, atoms_.wmClientLeader, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&groupLeader_), 1);
}

unsigned long X11Connection::pixel(Rgb colour) {
  unsigned r = colour & 0xFF, g = colour >> 8 & 0xFF, b = colour >> 16 & 0xFF;
  if (trueColour_) {
    auto place = [](unsigned value, unsigned long mask) {
      if (!mask) return 0UL;
      int shift = __builtin_ctzl(mask);
      unsigned long max = mask >> shift;
      return ((value * max + 127) / 255) << shift;
    };
    return place(r, visual_->red_mask) | place(g, visual_->green_mask) | place(b, visual_->blue_mask);
  }
  // A colour-mapped screen: the nearest cell the server gives.
  auto cached = colourCells_.find(colour);
  if (cached != colourCells_.end()) return cached->second;
  XColor cell{};
  cell.red = std::uint16_t(r * 0x101);
  cell.green = std::uint16_t(g * 0x101);
  cell.blue = std::uint16_t(b * 0x101);
  unsigned long value =
      XAllocColor(display_, colormap_, &cell)
          ? cell.pixel
          : (r + g + b > 382 ? WhitePixel(display_, screen_) : BlackPixel(display_, screen_));
  colourCells_.emplace(colour, value);
  return value;
}

unsigned long X11Connection::systemPixel(int index) { return pixel(defaultSystemColour(index)); }

void X11Connection::setWindowClass(Window window) {
  // ICCCM 4.1.2.5: the instance is RESOURCE_NAME, else the name the program
  // was started by; the class is the program's whatever its file is called.
  const char* resource = std::getenv("RESOURCE_NAME");
  std::string name = resource && *resource ? resource : program_invocation_short_name;
  std::string cls = LINEDRAW_WM_CLASS;
  XClassHint classHint{name.data(), cls.data()};
  XSetClassHint(display_, window, &classHint);
}

namespace {

// A text property twice: as STRING for ICCCM's readers, as UTF-8 for EWMH's.
void setTextProperty(Display* d, Window window, Atom latin1Name, Atom utf8Name, Atom utf8String,
                     std::string_view utf8) {
  std::string text = latin1(utf8);
  XChangeProperty(d, window, latin1Name, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  XChangeProperty(d, window, utf8Name, utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), int(utf8.size()));
}

}  // namespace

void X11Connection::setWindowName(Window window, std::string_view utf8) {
  setTextProperty(display_, window, XA_WM_NAME, atoms_.netWmName, atoms_.utf8String, utf8);
}

void X11Connection::setIconName(Window window, std::string_view utf8) {
  setTextProperty(display_, window, XA_WM_ICON_NAME, atoms_.netWmIconName, atoms_.utf8String, utf8);
}

Rect X11Connection::monitorArea() {
  Rect whole{0, 0, DisplayWidth(display_, screen_), DisplayHeight(display_, screen_)};
  int event, error, major = 0, minor = 0;
  // Monitors came with RandR 1.5.
  if (!XRRQueryExtension(display_, &event, &error) || !XRRQueryVersion(display_, &major, &minor) ||
      major * 100 + minor < 105)
    return whole;
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(display_, root(), True, &count);
  if (!monitors) return whole;
  Window rootReturn, child;
  int px = 0, py = 0, wx, wy;
  unsigned mask;
  bool pointer = XQueryPointer(display_, root(), &rootReturn, &child, &px, &py, &wx, &wy, &mask);
  const XRRMonitorInfo* chosen = nullptr;
  for (int i = 0; i < count && pointer && !chosen; ++i) {
    const XRRMonitorInfo& m = monitors[i];
    if (px >= m.x && py >= m.y && px < m.x + m.width && py < m.y + m.height) chosen = &m;
  }
  for (int i = 0; i < count && !chosen; ++i)
    if (monitors[i].primary) chosen = &monitors[i];
  if (!chosen && count > 0) chosen = &monitors[0];
  Rect area = chosen ? Rect{chosen->x, chosen->y, chosen->width, chosen->height} : whole;
  XRRFreeMonitors(monitors);
  return area;
}

bool X11Connection::windowManagerRunning() { return XGetSelectionOwner(display_, atoms_.wmScreen) != None; }

Time X11Connection::serverTime(Window window) {
  XChangeProperty(display_, window, atoms_.timestamp, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
  struct Wanted {
    Window window;
    Atom property;
  } wanted{window, atoms_.timestamp};
  // Only that event is taken from the queue; the others stay in order.
  XEvent event;
  XIfEvent(
      display_, &event,
      [](Display*, XEvent* e, XPointer arg) -> Bool {
        auto* w = reinterpret_cast<Wanted*>(arg);
        return e->type == PropertyNotify && e->xproperty.window == w->window &&
               e->xproperty.atom == w->property;
      },
      reinterpret_cast<XPointer>(&wanted));
  return event.xproperty.time;
}

void X11Connection::focusWindow(Window window, Time time) {
  XSetInputFocus(display_, window, RevertToParent, time);
}

}  // namespace forms
