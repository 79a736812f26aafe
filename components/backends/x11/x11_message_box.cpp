// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The back end's own message box.
#include "x11_message_box.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "system_colours.h"
#include "x11_accessibility.h"
#include "x11_text.h"

namespace forms {

// The box's text, in a child window of its own named after the whole text.
class X11MessageBox::Label final : public X11EventTarget {
 public:
  // `bounds` in the screen's pixels; the lines `lineHeight` of them apart.
  Label(X11Connection& connection, X11EventLoop& loop, X11TopLevel& box, const std::string& text,
        std::vector<std::string> lines, Rect bounds, int lineHeight)
      : connection_(connection), loop_(loop), lines_(std::move(lines)), lineHeight_(lineHeight) {
    Display* d = connection.display();
    XSetWindowAttributes a{};
    a.background_pixel = connection.systemPixel(kButtonFaceColour);
    a.event_mask = ExposureMask;
    window_ = XCreateWindow(d, box.window(), bounds.left, bounds.top, unsigned(bounds.width),
                            unsigned(bounds.height), 0, connection.depth(), InputOutput, connection.visual(),
                            CWBackPixel | CWEventMask, &a);
    connection.setWindowName(window_, text);
    draw_ = XftDrawCreate(d, window_, connection.visual(), connection.colormap());
    loop.addTarget(window_, *this, box);
    XMapWindow(d, window_);
    accessible_ = loop.accessibility().add(box.accessible(), AccessibleRole::Label, text,
                                           x11Place(connection, window_, box.window(), box.window()));
  }
  ~Label() {
    loop_.accessibility().remove(accessible_);
    loop_.removeTarget(window_);
    XftDrawDestroy(draw_);
  }

  void handleEvent(const XEvent& event) override {
    if (event.type != Expose || event.xexpose.count != 0) return;
    X11Font* font = connection_.deviceFont();
    if (!font) return;
    for (std::size_t i = 0; i < lines_.size(); ++i)
      font->draw(draw_, connection_.textColour(), 0, int(i) * lineHeight_ + font->ascent(), lines_[i]);
  }

 private:
  X11Connection& connection_;
  X11EventLoop& loop_;
  Window window_;
  AccessibleNode* accessible_ = nullptr;
  XftDraw* draw_;
  std::vector<std::string> lines_;
  int lineHeight_;
};

namespace {

constexpr int kBoxMargin = 12, kBoxGap = 16, kBoxButtonWidth = 75, kBoxButtonHeight = 23,
              kBoxButtonSpacing = 6, kBoxTextWidth = 420, kBoxMinWidth = 200;

}  // namespace

X11MessageBox::X11MessageBox(X11Connection& connection, X11EventLoop& loop, std::string_view title,
                             std::string_view text, X11TopLevel* owner)
    : X11TopLevel(connection, loop) {
  Display* d = connection.display();
  std::string message = validUtf8(text);
  // Laid out in program pixels with the font at the program's size, and
  // shown s times as large: the text drawn by the font at the screen's size.
  X11Font* font = connection.font();
  const int s = connection.scale();
  std::vector<std::string> lines = wrapText(font, message, kBoxTextWidth);
  // However long the text, the box fits on the monitor.
  Rect monitor = connection.monitorArea();
  int lineHeight = font ? font->height() : 14;
  int screenHeight = monitor.height / s;
  std::size_t maxLines = std::size_t(
      std::max(1, (screenHeight - 2 * kBoxMargin - kBoxGap - kBoxButtonHeight - 60) / lineHeight));
  if (lines.size() > maxLines) lines.resize(maxLines);
  int textW = 1;
  for (const std::string& line : lines) textW = std::max(textW, textWidth(font, line));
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
        XTranslateCoordinates(d, owner->window(), connection.root(), 0, 0, &ox, &oy, &child)) {
      cx = ox + wa.width / 2;
      cy = oy + wa.height / 2;
    }
  }
  const int deviceWidth = connection.deviceExtent(width), deviceHeight = connection.deviceExtent(height);
  createWindow(Rect{cx - deviceWidth / 2, cy - deviceHeight / 2, 0, 0}, deviceWidth, deviceHeight,
               std::string(title), false, AccessibleRole::Alert);
  const X11Connection::Atoms& atom = connection.atoms();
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

  // The font at the screen's size may be a few pixels wider than s times
  // the small one: the text's window takes what it needs, inside the box.
  int labelW = textW * s;
  if (X11Font* big = connection.deviceFont(); big && s > 1)
    for (const std::string& line : lines) labelW = std::max(labelW, big->width(line));
  labelW = std::min(labelW, deviceWidth - kBoxMargin * s);
  label_ = std::make_unique<Label>(connection, loop, *this, message, std::move(lines),
                                   Rect{kBoxMargin * s, kBoxMargin * s, labelW, textH * s}, lineHeight * s);
  int y = kBoxMargin + textH + kBoxGap;
  int x = width - kBoxMargin - buttonsW;
  addPushButton(Rect{x, y, kBoxButtonWidth, kBoxButtonHeight}, "OK", [this] { answer_ = Answer::Ok; });
  addPushButton(Rect{x + kBoxButtonWidth + kBoxButtonSpacing, y, kBoxButtonWidth, kBoxButtonHeight}, "Cancel",
                [this] { answer_ = Answer::Cancel; });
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

}  // namespace forms
