// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The back end's own message box, and the modal loop that waits for its
// answer.
#include "x11_message_box.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "x11_form.h"
#include "x11_text.h"

namespace forms {

// The box's text, in a child window of its own named after the whole text.
class X11MessageBox::Label final : public X11EventTarget {
 public:
  Label(X11Backend& backend, X11TopLevel& box, const std::string& text,
        std::vector<std::string> lines, Rect bounds)
      : backend_(backend), lines_(std::move(lines)) {
    Display* d = backend.display();
    XSetWindowAttributes a{};
    a.background_pixel = backend.systemPixel(kX11ButtonFace);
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
  // However long the text, the box fits on the monitor.
  Rect monitor = backend.monitorArea();
  int lineHeight = font ? font->height : 14;
  int screenHeight = monitor.height;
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

  // Centred on the owner, or on the monitor.
  int cx = monitor.left + monitor.width / 2, cy = monitor.top + monitor.height / 2;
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
    // The outer box (if any) takes the input again however the loop ends,
    // and before this box goes.
    struct ModalScope {
      X11MessageBox*& modal;
      X11MessageBox* outer;
      ~ModalScope() { modal = outer; }
    } scope{modal_, std::exchange(modal_, &box)};
    box.show(eventTime_);
    runUntil([&box] { return box.answered(); });
    answer = box.answer();
  }
  // The window goes on active, with its control focused as before. A window
  // manager gives the keyboard back to the window the box belonged to (our
  // windows take the focus the passive way, ICCCM 4.1.7); without one the
  // program does, as of the event that answered the box.
  if (owner && owner->window() && !windowManagerRunning()) {
    XWindowAttributes wa;
    if (XGetWindowAttributes(display_, owner->window(), &wa) && wa.map_state == IsViewable)
      focusWindow(owner->window(), eventTime(owner->window()));
  }
  return answer;
}

}  // namespace forms
