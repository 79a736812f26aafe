// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The connection to the X server and what the windows share: atoms, the
// caption font, colours, the icon, window names, the resources.
#include "x11_backend.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "exception.h"
#include "x11_errors.h"
#include "x11_resources.h"
#include "x11_text.h"

namespace forms {

namespace {

// The caption font: the desktop's sans-serif at the size of the Windows GUI
// font, anti-aliased.
constexpr char kFontPattern[] = "sans-serif:pixelsize=12:antialias=true";

// The Windows default scheme, in the COLOR_* numbering, as 0xRRGGBB.
constexpr std::uint32_t kSystemColours[] = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0,
};

}  // namespace

void X11Backend::start() {
  std::string error;
  if (!connect(error)) throw Exception(error);
  icon();
}

bool X11Backend::connect(std::string& error) {
  if (display_) return true;
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) {
    error = "no X display to show the window on: DISPLAY is not set";
    return false;
  }
  display_ = XOpenDisplay(nullptr);
  if (!display_) {
    error = std::string("cannot open the X display \"") + name + "\"";
    return false;
  }
  screen_ = DefaultScreen(display_);
  visual_ = DefaultVisual(display_, screen_);
  colormap_ = DefaultColormap(display_, screen_);
  depth_ = DefaultDepth(display_, screen_);
  trueColour_ = visual_->c_class == TrueColor;
  x11InstallErrorHandlers(this);
  // A write to a server that has gone away must come back as an error that
  // the handler above reports, not as a signal that ends the process
  // without a word.
  std::signal(SIGPIPE, SIG_IGN);
  // Held keys then repeat as presses without releases between them, which
  // is how a repeat is told from a new press.
  Bool detectable = False;
  XkbSetDetectableAutoRepeat(display_, True, &detectable);
  detectableRepeat_ = detectable;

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
  };
  char* names[std::size(atoms)];
  Atom values[std::size(atoms)];
  for (std::size_t i = 0; i < std::size(atoms); ++i) names[i] = const_cast<char*>(atoms[i].second);
  XInternAtoms(display_, names, int(std::size(atoms)), False, values);
  for (std::size_t i = 0; i < std::size(atoms); ++i) *atoms[i].first = values[i];

  font_ = XftFontOpenName(display_, screen_, kFontPattern);
  if (!font_)
    std::fprintf(stderr, "%s: no font for \"%s\"; captions are not drawn\n",
                 programName().c_str(), kFontPattern);
  Rgb text = systemColour(kX11ButtonText);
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

  // The group leader is never mapped; it carries what ICCCM asks of a
  // client leader: the class, the machine and the process.
  groupLeader_ = XCreateSimpleWindow(display_, RootWindow(display_, screen_), -1, -1, 1, 1, 0, 0, 0);
  std::string resource = programName();
  std::string cls = resource;
  if (!cls.empty() && cls[0] >= 'a' && cls[0] <= 'z') cls[0] = char(cls[0] - 'a' + 'A');
  XClassHint classHint{resource.data(), cls.data()};
  XSetWMProperties(display_, groupLeader_, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &classHint);
  long pid = long(getpid());
  XChangeProperty(display_, groupLeader_, atoms_.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  XChangeProperty(display_, groupLeader_, atoms_.wmClientLeader, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&groupLeader_), 1);
  return true;
}

// The core has destroyed its forms by now.
X11Backend::~X11Backend() {
  if (!display_) return;
  if (textColourAllocated_) XftColorFree(display_, visual_, colormap_, &textColour_);
  XDestroyWindow(display_, groupLeader_);
  if (font_) XftFontClose(display_, font_);
  XCloseDisplay(display_);
  x11InstallErrorHandlers(nullptr);
}

std::optional<std::vector<std::uint8_t>> X11Backend::findResource(std::string_view name) {
  auto data = findX11Resource(x11ResourceSection(), name);
  if (!data) return std::nullopt;
  return std::vector<std::uint8_t>(data->begin(), data->end());
}

Rgb X11Backend::systemColour(int index) {
  if (index < 0 || std::size_t(index) >= std::size(kSystemColours)) return 0;
  std::uint32_t rgb = kSystemColours[index];
  return (rgb >> 16 & 0xFF) | (rgb & 0xFF00) | (rgb & 0xFF) << 16;
}

std::string X11Backend::applicationTitle() { return programName(); }

unsigned long X11Backend::pixel(Rgb colour) {
  unsigned r = colour & 0xFF, g = colour >> 8 & 0xFF, b = colour >> 16 & 0xFF;
  if (trueColour_) {
    auto place = [](unsigned value, unsigned long mask) {
      if (!mask) return 0UL;
      int shift = __builtin_ctzl(mask);
      unsigned long max = mask >> shift;
      return ((value * max + 127) / 255) << shift;
    };
    return place(r, visual_->red_mask) | place(g, visual_->green_mask) |
           place(b, visual_->blue_mask);
  }
  // A colour-mapped screen: the nearest cell the server gives.
  auto cached = colourCells_.find(colour);
  if (cached != colourCells_.end()) return cached->second;
  XColor cell{};
  cell.red = std::uint16_t(r * 0x101);
  cell.green = std::uint16_t(g * 0x101);
  cell.blue = std::uint16_t(b * 0x101);
  unsigned long value = XAllocColor(display_, colormap_, &cell)
                            ? cell.pixel
                            : (r + g + b > 382 ? WhitePixel(display_, screen_)
                                               : BlackPixel(display_, screen_));
  colourCells_.emplace(colour, value);
  return value;
}

const std::vector<long>& X11Backend::icon() {
  if (icon_) return *icon_;
  icon_.emplace();
  // MAINICON: width, height, then width x height ARGB values, per size, all
  // little-endian 32-bit; the property wants them as longs.
  auto data = findX11Resource(x11ResourceSection(), "MAINICON");
  if (!data) return *icon_;
  auto word = [&](std::size_t i) {
    const std::uint8_t* p = data->data() + 4 * i;
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
  };
  std::size_t words = data->size() / 4, at = 0;
  while (words - at >= 2) {
    std::size_t w = word(at), h = word(at + 1);
    if (w == 0 || h == 0 || w > 1024 || h > 1024 || w * h > words - at - 2) break;
    for (std::size_t i = 0; i < 2 + w * h; ++i) icon_->push_back(long(word(at + i)));
    at += 2 + w * h;
  }
  return *icon_;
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

void X11Backend::setWindowName(Window window, std::string_view utf8) {
  setTextProperty(display_, window, XA_WM_NAME, atoms_.netWmName, atoms_.utf8String, utf8);
}

void X11Backend::setIconName(Window window, std::string_view utf8) {
  setTextProperty(display_, window, XA_WM_ICON_NAME, atoms_.netWmIconName, atoms_.utf8String, utf8);
}

bool X11Backend::windowManagerRunning() {
  return XGetSelectionOwner(display_, atoms_.wmScreen) != None;
}

Rect X11Backend::monitorArea() {
  Window root = RootWindow(display_, screen_);
  Rect whole{0, 0, DisplayWidth(display_, screen_), DisplayHeight(display_, screen_)};
  int event, error, major = 0, minor = 0;
  // Monitors came with RandR 1.5.
  if (!XRRQueryExtension(display_, &event, &error) || !XRRQueryVersion(display_, &major, &minor) ||
      major * 100 + minor < 105)
    return whole;
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(display_, root, True, &count);
  if (!monitors) return whole;
  Window rootReturn, child;
  int px = 0, py = 0, wx, wy;
  unsigned mask;
  bool pointer = XQueryPointer(display_, root, &rootReturn, &child, &px, &py, &wx, &wy, &mask);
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

Time X11Backend::serverTime(Window window) {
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

Time X11Backend::eventTime(Window window) {
  return eventTime_ != CurrentTime ? eventTime_ : serverTime(window);
}

void X11Backend::focusWindow(Window window, Time time) {
  XSetInputFocus(display_, window, RevertToParent, time);
}

}  // namespace forms
