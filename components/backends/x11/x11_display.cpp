// The connection to the X server and what the windows share: atoms, the
// caption font, colours, the icon, window names, the resources.
#include "x11_backend.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>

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
  x11InstallErrorHandlers();
  // A write to a server that has gone away must come back as an error that
  // the handler above reports, not as a signal that ends the process
  // without a word.
  std::signal(SIGPIPE, SIG_IGN);
  // Held keys then repeat as presses without releases between them, which
  // is how a repeat is told from a new press.
  Bool detectable = False;
  XkbSetDetectableAutoRepeat(display_, True, &detectable);
  detectableRepeat_ = detectable;

  const char* names[] = {"WM_PROTOCOLS",
                         "WM_DELETE_WINDOW",
                         "_NET_WM_NAME",
                         "_NET_WM_ICON",
                         "_NET_WM_PID",
                         "_NET_WM_WINDOW_TYPE",
                         "_NET_WM_WINDOW_TYPE_NORMAL",
                         "_NET_WM_WINDOW_TYPE_DIALOG",
                         "_NET_WM_STATE",
                         "_NET_WM_STATE_MODAL",
                         "UTF8_STRING",
                         "_MOTIF_WM_HINTS"};
  Atom values[std::size(names)];
  XInternAtoms(display_, const_cast<char**>(names), int(std::size(names)), False, values);
  atoms_ = Atoms{values[0], values[1], values[2], values[3], values[4], values[5],
                 values[6], values[7], values[8], values[9], values[10], values[11]};

  font_ = XftFontOpenName(display_, screen_, kFontPattern);
  if (!font_)
    std::fprintf(stderr, "%s: no font for \"%s\"; captions are not drawn\n",
                 programName().c_str(), kFontPattern);
  Rgb text = systemColour(kX11ButtonText);
  XRenderColor colour{std::uint16_t((text & 0xFF) * 0x101), std::uint16_t((text >> 8 & 0xFF) * 0x101),
                      std::uint16_t((text >> 16 & 0xFF) * 0x101), 0xFFFF};
  XftColorAllocValue(display_, visual_, colormap_, &colour, &textColour_);
  return true;
}

// The core has destroyed its forms by now.
X11Backend::~X11Backend() {
  if (!display_) return;
  XftColorFree(display_, visual_, colormap_, &textColour_);
  if (font_) XftFontClose(display_, font_);
  XCloseDisplay(display_);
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

void X11Backend::setWindowName(Window window, std::string_view utf8) {
  std::string name = latin1(utf8);
  XChangeProperty(display_, window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(name.data()), int(name.size()));
  XChangeProperty(display_, window, atoms_.netWmName, atoms_.utf8String, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), int(utf8.size()));
}

}  // namespace forms
