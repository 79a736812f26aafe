// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The back end's own message box.
#include "wayland_message_box.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>

#include "system_colours.h"
#include "wayland_text.h"

namespace forms {

namespace {

constexpr int kBoxMargin = 12, kBoxGap = 16, kBoxButtonWidth = 75, kBoxButtonHeight = 23,
              kBoxButtonSpacing = 6, kBoxTextWidth = 420, kBoxMinWidth = 200;
// The height the box fits in when no output has told its size.
constexpr int kBoxFallbackScreenHeight = 768;

}  // namespace

WaylandMessageBox::WaylandMessageBox(WaylandConnection& connection, WaylandEventLoop& loop,
                                     std::string_view title, std::string_view text)
    : WaylandTopLevel(connection, loop), text_(validUtf8(text)) {
  // Laid out in the program's pixels, with the captions' font at their
  // size; drawn at the device's resolution.
  WaylandFont* font = connection.font(kFontPixels);
  std::vector<std::string> lines = font ? font->wrap(text_, kBoxTextWidth) : std::vector<std::string>{text_};
  int lineHeight = font ? font->height() : 14;
  // However long the text, the box fits on the screen: the compositor
  // places it on an output of its choosing, so on the lowest one.
  int screenHeight = connection.lowestOutputHeight();
  if (screenHeight <= 0) screenHeight = kBoxFallbackScreenHeight;
  std::size_t maxLines = std::size_t(
      std::max(1, (screenHeight - 2 * kBoxMargin - kBoxGap - kBoxButtonHeight - 60) / lineHeight));
  if (lines.size() > maxLines) lines.resize(maxLines);
  int textW = 1;
  for (const std::string& line : lines) textW = std::max(textW, font ? font->width(line) : 1);
  int textH = std::max(1, int(lines.size()) * lineHeight);
  int buttonsW = 2 * kBoxButtonWidth + kBoxButtonSpacing;
  int width = std::max({textW, buttonsW, kBoxMinWidth - 2 * kBoxMargin}) + 2 * kBoxMargin;
  int height = kBoxMargin + textH + kBoxGap + kBoxButtonHeight + kBoxMargin;
  textArea_ = Rect{kBoxMargin, kBoxMargin, textW, textH};
  // The text as wrapped here, one line each.
  text_.clear();
  for (std::size_t i = 0; i < lines.size(); ++i) text_ += (i ? "\n" : "") + lines[i];

  createWindow(width, height, std::string(title), false, AccessibleRole::Alert);
  // The whole text, as given, in the label's node; it goes with the box's.
  accessibility().add(accessible(), AccessibleRole::Label, validUtf8(text),
                      [area = textArea_](AccessibleCoords coords) -> std::optional<Rect> {
                        if (coords == AccessibleCoords::Screen) return std::nullopt;
                        return area;
                      });
  int y = kBoxMargin + textH + kBoxGap;
  int x = width - kBoxMargin - buttonsW;
  addPushButton(Rect{x, y, kBoxButtonWidth, kBoxButtonHeight}, "OK", [this] { answer_ = Answer::Ok; });
  addPushButton(Rect{x + kBoxButtonWidth + kBoxButtonSpacing, y, kBoxButtonWidth, kBoxButtonHeight}, "Cancel",
                [this] { answer_ = Answer::Cancel; });
}

WaylandMessageBox::~WaylandMessageBox() { destroyWindow(); }

void WaylandMessageBox::paintContent() {
  WaylandFont* font = this->font();
  if (!font) return;
  WaylandPainter& p = painter();
  Rect clip{0, 0, p.image().width, p.image().height};
  int x = p.device(textArea_.left), top = p.device(textArea_.top);
  std::size_t start = 0;
  for (int i = 0;; ++i) {
    std::size_t end = text_.find('\n', start);
    std::string_view line =
        std::string_view(text_).substr(start, end == std::string::npos ? end : end - start);
    font->draw(p.image(), clip, x, top + i * font->height() + font->ascent(), line,
               defaultSystemColour(kButtonTextColour));
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

bool WaylandMessageBox::keyPressed(xkb_keysym_t key) {
  if (key != XKB_KEY_Escape) return false;
  answer_ = Answer::Cancel;
  return true;
}

}  // namespace forms
