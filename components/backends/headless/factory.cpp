// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// Links the headless back end into an executable: the host program. Its user
// presses the first button once; the program then prints what the screen
// shows, and every message box as it comes.
#include <algorithm>
#include <iostream>

#include "headless_backend.h"

namespace forms {

namespace {

class HostScreen final : public HeadlessBackend {
 public:
  HostScreen() {
    onRun([](HeadlessBackend& screen) { pressAndReport(screen); });
  }

  Answer messageBox(std::string_view title, std::string_view text) override {
    Answer answer = HeadlessBackend::messageBox(title, text);
    std::cerr << "[" << title << "] " << text << " -> " << (answer == Answer::Ok ? "OK" : "Cancel") << "\n";
    return answer;
  }

 private:
  static void pressAndReport(HeadlessBackend& s) {
    if (s.buttons().empty() || s.canvasAreas().empty()) return;
    const Rect& b = s.buttons().front().params.bounds;
    s.click(b.left + b.width / 2, b.top + b.height / 2);

    // The writes are in client coordinates; the report gives the drawing
    // area's own, as the program wrote them.
    const Rect& area = s.canvasAreas().front();
    const auto& writes = s.writes();
    auto shown = std::count_if(writes.begin(), writes.end(), [](auto& w) { return w.shown; });
    std::cout << s.form().caption << ": client area " << s.clientWidth() << " x " << s.clientHeight()
              << ", drawing area " << area.width << " x " << area.height << " at (" << area.left << ", "
              << area.top << ")\n"
              << "pressed " << s.buttons().front().params.caption << ": " << writes.size()
              << " pixel writes, " << shown << " on the screen";
    if (!writes.empty())
      std::cout << ", from (" << writes.front().x - area.left << ", " << writes.front().y - area.top
                << ") to (" << writes.back().x - area.left << ", " << writes.back().y - area.top << ")";
    std::cout << "\n\nthe drawing area, one character per 8 x 8 pixels:\n";
    constexpr int kCell = 8;
    const std::int64_t right = std::min<std::int64_t>(std::int64_t(area.left) + area.width, s.clientWidth());
    const std::int64_t bottom =
        std::min<std::int64_t>(std::int64_t(area.top) + area.height, s.clientHeight());
    for (std::int64_t cy = std::max(area.top, 0); cy < bottom; cy += kCell) {
      std::string row;
      for (std::int64_t cx = std::max(area.left, 0); cx < right; cx += kCell) {
        bool ink = false;
        for (std::int64_t y = cy; y < std::min(cy + kCell, bottom) && !ink; ++y)
          for (std::int64_t x = cx; x < std::min(cx + kCell, right) && !ink; ++x)
            ink = s.pixel(std::int32_t(x), std::int32_t(y)) != kButtonFace;
        row += ink ? '#' : '.';
      }
      std::cout << row << "\n";
    }
  }
};

}  // namespace

std::unique_ptr<Backend> createBackend() { return std::make_unique<HostScreen>(); }

}  // namespace forms
