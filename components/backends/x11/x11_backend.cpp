#include "x11_backend.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xproto.h>
#include <X11/keysym.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "exception.h"
#include "x11_resources.h"
#include "x11_text.h"

namespace forms {

namespace {

constexpr int kButtonFace = 15, kButtonText = 18;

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

// X coordinates and sizes are 16-bit: a description may say anything.
int coordinate(std::int32_t v) { return std::clamp<std::int32_t>(v, -32768, 32767); }
int extent(std::int32_t v) { return std::clamp<std::int32_t>(v, 1, 32767); }

std::string computeProgramName() {
  std::string path(4096, '\0');
  ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
  std::string file = n > 0 ? path.substr(0, std::size_t(n)) : program_invocation_short_name;
  std::size_t slash = file.find_last_of('/');
  if (slash != std::string::npos) file.erase(0, slash + 1);
  std::size_t dot = file.find_last_of('.');
  if (dot != std::string::npos && dot > 0) file.resize(dot);
  return file;
}

[[noreturn]] void fatal(const std::string& message) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", X11Backend::programName().c_str(), message.c_str());
  std::_Exit(1);
}

// Xlib calls these from inside whatever call met the error, so they may
// not use the connection; they end the process rather than return into it.
int onXError(Display* display, XErrorEvent* error) {
  // A focus request that raced an unmap (the window manager iconified the
  // window meanwhile) changes nothing.
  if (error->request_code == X_SetInputFocus && error->error_code == BadMatch) return 0;
  if (error->error_code == BadWindow || error->error_code == BadDrawable)
    fatal("a window of the program was destroyed by another program");
  char text[160];
  XGetErrorText(display, error->error_code, text, sizeof text);
  fatal(std::string("X protocol error: ") + text + " (request " +
        std::to_string(error->request_code) + ")");
}

int onIOError(Display*) { fatal("lost the connection to the X server"); }

}  // namespace

// ---- X11TopLevel ------------------------------------------------------------

X11TopLevel::~X11TopLevel() { destroyWindow(); }

void X11TopLevel::createWindow(const Rect& outer, int width, int height, const std::string& title,
                               bool resizable) {
  Display* d = backend_.display();
  title_ = validUtf8(title);
  XSetWindowAttributes a{};
  // The server fills every exposed part with the button face, so any
  // repaint (an exposure, a resize, unmapping and mapping again) wipes what
  // was drawn, as the Windows class background does.
  a.background_pixel = backend_.systemPixel(kButtonFace);
  a.border_pixel = 0;
  a.bit_gravity = ForgetGravity;
  a.backing_store = NotUseful;
  a.colormap = backend_.colormap();
  a.event_mask = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask |
                 FocusChangeMask | KeymapStateMask;
  window_ = XCreateWindow(d, RootWindow(d, backend_.screen()), outer.left, outer.top,
                          unsigned(width), unsigned(height), 0, backend_.depth(), InputOutput,
                          backend_.visual(),
                          CWBackPixel | CWBorderPixel | CWBitGravity | CWBackingStore | CWColormap |
                              CWEventMask,
                          &a);

  // Where and how big, for the window manager: the position is the outer
  // corner of the frame (north-west gravity).
  XSizeHints size{};
  size.flags = PPosition | PSize | PWinGravity;
  size.x = outer.left;
  size.y = outer.top;
  size.width = width;
  size.height = height;
  size.win_gravity = NorthWestGravity;
  if (!resizable) {
    size.flags |= PMinSize | PMaxSize;
    size.min_width = size.max_width = width;
    size.min_height = size.max_height = height;
  }
  XWMHints wm{};
  wm.flags = InputHint | StateHint;
  wm.input = True;
  wm.initial_state = NormalState;
  std::string name = backend_.applicationTitle();
  std::string cls = name;
  if (!cls.empty() && cls[0] >= 'a' && cls[0] <= 'z') cls[0] = char(cls[0] - 'a' + 'A');
  XClassHint classHint{name.data(), cls.data()};
  // Also WM_CLIENT_MACHINE and WM_LOCALE_NAME.
  XSetWMProperties(d, window_, nullptr, nullptr, nullptr, 0, &size, &wm, &classHint);
  backend_.setWindowName(window_, title_);

  const X11Backend::Atoms& atom = backend_.atoms();
  Atom protocols[] = {atom.wmDeleteWindow};
  XSetWMProtocols(d, window_, protocols, 1);
  long pid = long(getpid());
  XChangeProperty(d, window_, atom.netWmPid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  Atom type = resizable ? atom.netWmWindowTypeNormal : atom.netWmWindowTypeDialog;
  XChangeProperty(d, window_, atom.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&type), 1);
  const std::vector<long>& icon = backend_.icon();
  if (!icon.empty())
    XChangeProperty(d, window_, atom.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(icon.data()), int(icon.size()));
  backend_.addTarget(window_, *this, *this);
}

X11PushButton& X11TopLevel::addPushButton(const Rect& bounds, std::string caption,
                                          std::function<void()> clicked) {
  buttons_.push_back(std::make_unique<X11PushButton>(backend_, *this, bounds, std::move(caption),
                                                     std::move(clicked)));
  return *buttons_.back();
}

void X11TopLevel::show() {
  if (!window_) return;
  focus_ = buttons_.empty() ? -1 : 0;
  refreshFocus();
  XMapRaised(backend_.display(), window_);
}

void X11TopLevel::focusButton(X11PushButton& button) {
  for (std::size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i].get() == &button) focus_ = int(i);
  refreshFocus();
}

void X11TopLevel::refreshFocus() {
  for (std::size_t i = 0; i < buttons_.size(); ++i)
    buttons_[i]->setFocus(int(i) == focus_, active_);
}

// The next button in the order they were added, round; with one button the
// focus stays where it is.
void X11TopLevel::moveFocus(int step) {
  if (buttons_.empty() || focus_ < 0) return;
  int n = int(buttons_.size());
  focus_ = ((focus_ + step) % n + n) % n;
  refreshFocus();
}

void X11TopLevel::destroyWindow() {
  if (!window_) return;
  destroying_ = true;
  releaseControls();  // their drawables go before the window they draw on
  backend_.removeTarget(window_);
  XDestroyWindow(backend_.display(), window_);
  window_ = 0;
  active_ = false;
}

void X11TopLevel::handleKey(const XKeyEvent& event, bool press, bool repeat) {
  KeySym key = XLookupKeysym(const_cast<XKeyEvent*>(&event), 0);
  // Alt with a key is the window manager's (Alt+F4 and the like).
  if (event.state & Mod1Mask) return;
  if (press && (key == XK_Tab || key == XK_ISO_Left_Tab)) {
    moveFocus((event.state & ShiftMask) || key == XK_ISO_Left_Tab ? -1 : 1);
    return;
  }
  if (press && !repeat && keyPressed(key)) return;
  if (focus_ < 0) return;
  X11PushButton& button = *buttons_[std::size_t(focus_)];
  if (press)
    button.keyPressed(key, repeat);
  else
    button.keyReleased(key);
}

void X11TopLevel::onFocus(const XFocusChangeEvent& event) {
  // The window manager's keyboard grabs (Alt+Tab and the like) move nothing.
  if (event.mode == NotifyGrab || event.mode == NotifyUngrab) return;
  // Focus going to a window inside this one stays with it.
  bool in = event.type == FocusIn || event.detail == NotifyInferior;
  if (in == active_) return;
  active_ = in;
  if (!in)
    for (auto& button : buttons_) button->cancelKeys();
  refreshFocus();
}

void X11TopLevel::handleEvent(const XEvent& event) {
  const X11Backend::Atoms& atom = backend_.atoms();
  switch (event.type) {
    case ClientMessage:
      if (event.xclient.message_type == atom.wmProtocols && event.xclient.format == 32 &&
          Atom(event.xclient.data.l[0]) == atom.wmDeleteWindow)
        closeRequested();
      break;
    case FocusIn:
    case FocusOut:
      onFocus(event.xfocus);
      break;
    case MapNotify: {
      // Without a window manager nobody gives a new window the keyboard;
      // take it when it is nobody's (a window manager always gives it to
      // some window of its own).
      Window focus;
      int revert;
      XGetInputFocus(backend_.display(), &focus, &revert);
      if (focus == None || focus == PointerRoot)
        XSetInputFocus(backend_.display(), window_, RevertToParent, CurrentTime);
      break;
    }
    case ConfigureNotify:
      if (event.xconfigure.window == window_) resized(event.xconfigure.width, event.xconfigure.height);
      break;
    case DestroyNotify:
      if (event.xdestroywindow.window == window_ && !destroying_)
        backend_.windowLost("the window \"" + title_ + "\"");
      break;
  }
}

// ---- X11Form ------------------------------------------------------------------

X11Form::X11Form(X11Backend& backend, const FormSpec& params, FormEvents& events)
    : X11TopLevel(backend),
      events_(&events),
      width_(extent(params.bounds.width)),
      height_(extent(params.bounds.height)) {
  Rect outer{coordinate(params.bounds.left), coordinate(params.bounds.top), 0, 0};
  createWindow(outer, width_, height_, params.caption, true);
  XGCValues v{};
  v.graphics_exposures = False;
  gc_ = XCreateGC(backend.display(), window_, GCGraphicsExposures, &v);
}

X11Form::~X11Form() {
  events_ = nullptr;
  backend_.formDestroyed(*this);
  if (gc_) XFreeGC(backend_.display(), gc_);
}

void X11Form::addButton(const ButtonSpec& params, ButtonEvents& events) {
  addPushButton(params.bounds, params.caption, [&events] { events.buttonClicked(); });
}

std::unique_ptr<BackendCanvas> X11Form::createCanvas(Rect) { return std::make_unique<X11Canvas>(*this); }

// Closing through the window manager destroys the window, then tells the
// core, as closing a window does on Windows.
void X11Form::closeRequested() {
  destroyWindow();
  if (FormEvents* events = std::exchange(events_, nullptr)) events->formClosed();
}

void X11Form::drawPoint(std::int32_t x, std::int32_t y, Rgb colour) {
  if (!window_) pixelNotDrawn();
  // The server would clip it too; this saves the request.
  if (x >= width_ || y >= height_) return;
  Display* d = backend_.display();
  if (!haveColour_ || colour != colour_) {
    XSetForeground(d, gc_, backend_.pixel(colour));
    colour_ = colour;
    haveColour_ = true;
  }
  XDrawPoint(d, window_, gc_, x, y);
  // Each pixel goes to the server at once, not when the loop next waits.
  XFlush(d);
}

Rgb X11Canvas::systemColour(int index) { return X11Backend::systemColour(index); }

// ---- X11MessageBox --------------------------------------------------------

// The box's text, in a child window of its own named after the whole text.
class X11MessageBox::Label final : public X11EventTarget {
 public:
  Label(X11Backend& backend, X11TopLevel& box, const std::string& text,
        std::vector<std::string> lines, Rect bounds)
      : backend_(backend), lines_(std::move(lines)) {
    Display* d = backend.display();
    XSetWindowAttributes a{};
    a.background_pixel = backend.systemPixel(kButtonFace);
    a.event_mask = ExposureMask;
    window_ = XCreateWindow(d, box.window(), bounds.left, bounds.top, unsigned(bounds.width),
                            unsigned(bounds.height), 0, backend.depth(), InputOutput,
                            backend.visual(), CWBackPixel | CWEventMask, &a);
    backend.setWindowName(window_, text);
    draw_ = XftDrawCreate(d, window_, backend.visual(), backend.colormap());
    backend.addTarget(window_, *this, box);
    XMapWindow(d, window_);
  }
  ~Label() {
    backend_.removeTarget(window_);
    XftDrawDestroy(draw_);
  }

  void handleEvent(const XEvent& event) override {
    if (event.type != Expose || event.xexpose.count != 0) return;
    XftFont* font = backend_.font();
    if (!font) return;
    for (std::size_t i = 0; i < lines_.size(); ++i)
      XftDrawStringUtf8(draw_, &backend_.textColour(), font, 0,
                        int(i) * font->height + font->ascent,
                        reinterpret_cast<const FcChar8*>(lines_[i].data()), int(lines_[i].size()));
  }

 private:
  X11Backend& backend_;
  Window window_;
  XftDraw* draw_;
  std::vector<std::string> lines_;
};

namespace {

constexpr int kBoxMargin = 12, kBoxGap = 16, kBoxButtonWidth = 75, kBoxButtonHeight = 23,
              kBoxButtonSpacing = 6, kBoxTextWidth = 420, kBoxMinWidth = 200;

}  // namespace

X11MessageBox::X11MessageBox(X11Backend& backend, std::string_view title, std::string_view text,
                             X11TopLevel* owner)
    : X11TopLevel(backend) {
  Display* d = backend.display();
  std::string message = validUtf8(text);
  XftFont* font = backend.font();
  std::vector<std::string> lines = wrapText(d, font, message, kBoxTextWidth);
  // However long the text, the box fits on the screen.
  int lineHeight = font ? font->height : 14;
  int screenHeight = DisplayHeight(d, backend.screen());
  std::size_t maxLines =
      std::size_t(std::max(1, (screenHeight - 2 * kBoxMargin - kBoxGap - kBoxButtonHeight - 60) /
                                  lineHeight));
  if (lines.size() > maxLines) lines.resize(maxLines);
  int textW = 1;
  for (const std::string& line : lines) textW = std::max(textW, textWidth(d, font, line));
  int textH = std::max(1, int(lines.size()) * lineHeight);
  int buttonsW = 2 * kBoxButtonWidth + kBoxButtonSpacing;
  int width = std::max({textW, buttonsW, kBoxMinWidth - 2 * kBoxMargin}) + 2 * kBoxMargin;
  int height = kBoxMargin + textH + kBoxGap + kBoxButtonHeight + kBoxMargin;

  // Centred on the owner, or on the screen.
  int cx = DisplayWidth(d, backend.screen()) / 2, cy = screenHeight / 2;
  if (owner && owner->window()) {
    XWindowAttributes wa;
    Window child;
    int ox, oy;
    if (XGetWindowAttributes(d, owner->window(), &wa) &&
        XTranslateCoordinates(d, owner->window(), RootWindow(d, backend.screen()), 0, 0, &ox, &oy,
                              &child)) {
      cx = ox + wa.width / 2;
      cy = oy + wa.height / 2;
    }
  }
  createWindow(Rect{cx - width / 2, cy - height / 2, 0, 0}, width, height, std::string(title),
               false);
  const X11Backend::Atoms& atom = backend.atoms();
  // A title bar with a close button and nothing to minimise or maximise,
  // in the Motif hints window managers read: flags (functions,
  // decorations), functions (move, close), decorations (border, title,
  // window menu), input mode, status.
  long motif[5] = {1 | 2, 4 | 32, 2 | 8 | 16, 0, 0};
  XChangeProperty(d, window_, atom.motifWmHints, atom.motifWmHints, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(motif), 5);
  if (owner && owner->window()) {
    XSetTransientForHint(d, window_, owner->window());
    Atom modal = atom.netWmStateModal;
    XChangeProperty(d, window_, atom.netWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&modal), 1);
  }

  label_ = std::make_unique<Label>(backend, *this, message, std::move(lines),
                                   Rect{kBoxMargin, kBoxMargin, textW, textH});
  int y = kBoxMargin + textH + kBoxGap;
  int x = width - kBoxMargin - buttonsW;
  addPushButton(Rect{x, y, kBoxButtonWidth, kBoxButtonHeight}, "OK",
                [this] { answer_ = Answer::Ok; });
  addPushButton(Rect{x + kBoxButtonWidth + kBoxButtonSpacing, y, kBoxButtonWidth, kBoxButtonHeight},
                "Cancel", [this] { answer_ = Answer::Cancel; });
}

X11MessageBox::~X11MessageBox() { destroyWindow(); }

void X11MessageBox::releaseControls() {
  label_.reset();
  X11TopLevel::releaseControls();
}

bool X11MessageBox::keyPressed(KeySym key) {
  if (key != XK_Escape) return false;
  answer_ = Answer::Cancel;
  return true;
}

// ---- X11Backend -----------------------------------------------------------

const std::string& X11Backend::programName() {
  static const std::string name = computeProgramName();
  return name;
}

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
  XSetErrorHandler(onXError);
  XSetIOErrorHandler(onIOError);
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
  Rgb text = systemColour(kButtonText);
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

void X11Backend::addTarget(Window window, X11EventTarget& target, X11TopLevel& topLevel) {
  targets_.push_back(Target{window, &target, &topLevel});
}

void X11Backend::removeTarget(Window window) {
  std::erase_if(targets_, [&](const Target& t) { return t.window == window; });
}

void X11Backend::windowLost(std::string_view what) {
  fatal(std::string(what) + " was destroyed by another program");
}

void X11Backend::formDestroyed(const X11Form& form) {
  if (mainForm_ == &form) mainForm_ = nullptr;
}

std::unique_ptr<BackendForm> X11Backend::createForm(const FormSpec& params, FormEvents& events) {
  if (!display_)
    throw EInvalidOperation("Cannot create the window \"" + params.caption +
                            "\": the X11 back end was not started");
  return std::make_unique<X11Form>(*this, params, events);
}

void X11Backend::run(BackendForm& mainForm) {
  // The core hands back only forms this back end made.
  mainForm_ = &static_cast<X11Form&>(mainForm);
  mainForm_->show();
  while (!quit_) {
    XEvent event;
    XNextEvent(display_, &event);
    dispatch(event);
  }
}

Answer X11Backend::messageBox(std::string_view title, std::string_view text) {
  std::string error;
  if (!connect(error)) {
    // Nowhere to show it: standard error, and Cancel, which ends the
    // program with its error status wherever there is a choice.
    std::fflush(stdout);
    std::fprintf(stderr, "%.*s: %.*s\n", int(title.size()), title.data(), int(text.size()), text.data());
    return Answer::Cancel;
  }
  // Transient for the main window while it is on the screen.
  X11TopLevel* owner = nullptr;
  if (mainForm_ && mainForm_->window()) {
    XWindowAttributes wa;
    if (XGetWindowAttributes(display_, mainForm_->window(), &wa) && wa.map_state == IsViewable)
      owner = mainForm_;
  }
  Answer answer;
  {
    X11MessageBox box(*this, title, text, owner);
    X11MessageBox* outer = std::exchange(modal_, &box);
    box.show();
    while (!box.answered()) {
      XEvent event;
      XNextEvent(display_, &event);
      dispatch(event);
    }
    modal_ = outer;
    answer = box.answer();
  }
  // The window goes on active, with its control focused as before.
  if (owner && owner->window()) {
    XWindowAttributes wa;
    if (XGetWindowAttributes(display_, owner->window(), &wa) && wa.map_state == IsViewable)
      XSetInputFocus(display_, owner->window(), RevertToParent, CurrentTime);
  }
  return answer;
}

// Whether a key press is a held key's auto-repeat; keeps the record of the
// keys that are down.
bool X11Backend::trackKey(XEvent& event) {
  unsigned code = event.xkey.keycode & 0xFF;
  if (event.type == KeyPress) {
    bool repeat = keysDown_[code];
    keysDown_[code] = true;
    return repeat;
  }
  // Without detectable auto-repeat a held key sends a release and a press
  // with the same time stamp: that release is no release.
  if (!detectableRepeat_ && XEventsQueued(display_, QueuedAfterReading)) {
    XEvent next;
    XPeekEvent(display_, &next);
    if (next.type == KeyPress && next.xkey.keycode == event.xkey.keycode &&
        next.xkey.time == event.xkey.time)
      return true;
  }
  keysDown_[code] = false;
  return false;
}

void X11Backend::dispatch(XEvent& event) {
  bool repeat = false;
  switch (event.type) {
    case KeymapNotify:
      // Sent after the focus comes in: the keys down at that moment.
      for (unsigned code = 0; code < 256; ++code)
        keysDown_[code] = event.xkeymap.key_vector[code / 8] >> (code % 8) & 1;
      return;
    case KeyPress:
    case KeyRelease:
      repeat = trackKey(event);
      if (event.type == KeyRelease && repeat) return;
      break;
  }
  auto it = std::find_if(targets_.begin(), targets_.end(),
                         [&](const Target& t) { return t.window == event.xany.window; });
  if (it == targets_.end()) return;
  Target target = *it;
  // While a message box is open, the other windows take no input.
  if (modal_ && target.topLevel != modal_) {
    switch (event.type) {
      case KeyPress:
      case KeyRelease:
      case ButtonPress:
      case ButtonRelease:
      case EnterNotify:
      case LeaveNotify:
      case ClientMessage:
        return;
    }
  }
  if (event.type == KeyPress || event.type == KeyRelease)
    target.topLevel->handleKey(event.xkey, event.type == KeyPress, repeat);
  else
    target.target->handleEvent(event);
}

}  // namespace forms
