// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The canvas's pixel path on its own: the one clip, the move to client
// coordinates (never overflowing), the one colour conversion, and the errors
// of a canvas that cannot draw.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <optional>
#include <vector>

#include "graphics.h"

namespace {

// Equality covers position and colour together, so one comparison of two lists checks where the
// writes landed, in what colour and in what order.
struct Write {
  std::int32_t x, y;
  forms::Rgb colour;
  bool operator==(const Write&) const = default;
};

// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of Write.
void PrintTo(const Write& w, std::ostream* os) {
  *os << "(" << w.x << ", " << w.y << ") " << std::hex << w.colour;
}

// A screen that takes every write, or refuses them all.
class Target : public forms::BackendCanvas {
 public:
  // The canvas takes ownership of its target, so the log lives outside and is held by reference.
  // The vector must outlive the canvas, which is why the tests declare it first.
  Target(std::vector<Write>& writes, bool refuse = false) : writes_(writes), refuse_(refuse) {}
  void setPixel(std::int32_t x, std::int32_t y, forms::Rgb colour) override {
    if (refuse_) forms::pixelNotDrawn();
    writes_.push_back({x, y, colour});
  }
  // The 0xAB marker proves that a colour came from the screen, and the low bits show which index
  // was asked for: index 15 gives 0xAB000F.
  forms::Rgb systemColour(int index) override { return 0xAB0000 + forms::Rgb(index); }

 private:
  std::vector<Write>& writes_;
  bool refuse_;
};

// Where one write to a canvas bound to `area` lands, if anywhere.
std::optional<Write> writeOnce(forms::Rect area, std::int32_t x, std::int32_t y) {
  std::vector<Write> writes;
  TCanvas canvas;
  canvas.bind(std::make_unique<Target>(writes), area);
  canvas.Pixels(x, y) = clBlack;
  if (writes.empty()) return std::nullopt;
  // Returning only the first write would hide a pixel written twice, so the count is checked as
  // well.
  EXPECT_EQ(writes.size(), 1u);
  return writes[0];
}

TEST(Canvas, ClipsToTheAreaAndToWhatClientCoordinatesCanHold) {
  // The last two numbers are sizes, not corners: the last pixel lands at 13 + 436 = 449 and 16 +
  // 290 = 306, and 437 and 291 are the first coordinates outside.
  constexpr forms::Rect kArea{13, 16, 437, 291};
  // The origin is INT_MAX - 255, so 255 lands exactly on INT_MAX, while 256 lies inside the area
  // but has no 32-bit client coordinate. Such a write must be dropped, not wrapped.
  constexpr forms::Rect kFar{2147483392, 2147483392, INT_MAX, INT_MAX};
  constexpr forms::Rect kLeftOfClient{-20, -30, 100, 100};
  // Even x = INT_MAX - 1 moves only to INT_MIN + INT_MAX - 1 = -2, still left of client column 0.
  constexpr forms::Rect kLowest{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
  struct Case {
    const char* what;
    forms::Rect area;
    std::int32_t x, y;
    std::optional<Write> lands;
  };
  const Case cases[] = {
      {"top-left pixel", kArea, 0, 0, Write{13, 16, 0}},
      {"bottom-right pixel", kArea, 436, 290, Write{449, 306, 0}},
      {"one right of the area", kArea, 437, 0, std::nullopt},
      {"one below the area", kArea, 0, 291, std::nullopt},
      {"left of the area", kArea, -1, 0, std::nullopt},
      {"above the area", kArea, 0, -1, std::nullopt},
      {"far outside", kArea, INT_MIN, INT_MAX, std::nullopt},
      {"far area, last coordinate a screen can hold", kFar, 255, 255, Write{INT_MAX, INT_MAX, 0}},
      {"far area, one beyond it", kFar, 256, 0, std::nullopt},
      {"far area, inside it but beyond every screen", kFar, INT_MAX - 1, 0, std::nullopt},
      {"area partly left of the client area: hidden part", kLeftOfClient, 19, 50, std::nullopt},
      {"area partly left of the client area: client column 0", kLeftOfClient, 20, 30, Write{0, 0, 0}},
      {"area wholly left of every screen", kLowest, INT_MAX - 1, INT_MAX - 1, std::nullopt},
      {"empty area", forms::Rect{0, 0, 0, 10}, 0, 0, std::nullopt},
      {"negative size", forms::Rect{5, 5, -3, -3}, 0, 0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(writeOnce(c.area, c.x, c.y), c.lands) << c.what;
}

TEST(Canvas, ConvertsTheColourOnceKeepingTheLow24Bits) {
  std::vector<Write> writes;
  TCanvas canvas;
  canvas.bind(std::make_unique<Target>(writes), forms::Rect{0, 0, 10, 10});
  canvas.Pixels(0, 0) = clBlack;
  // The high bit is clear, so this is a plain colour; its top byte 0x7F is dropped and 0x123456
  // remains.
  canvas.Pixels(1, 0) = TGraphicsColor(0x7F123456);
  canvas.Pixels(2, 0) = clBtnFace;                   // system colour 15, from the screen
  canvas.Pixels(3, 0) = TGraphicsColor(0x800012FF);  // system colour 0xFF: the low byte names it
  EXPECT_EQ(writes,
            (std::vector<Write>{{0, 0, 0x000000}, {1, 0, 0x123456}, {2, 0, 0xAB000F}, {3, 0, 0xAB00FF}}));
}

TEST(Canvas, UnclippedItPassesEveryWriteAsItWasMade) {
  std::vector<Write> writes;
  TCanvas canvas;
  canvas.bindUnclipped(std::make_unique<Target>(writes));
  // These points would be clipped by a bound area; here they must arrive unmoved, negative
  // coordinates included.
  for (auto [x, y] : {std::pair{INT_MIN, INT_MIN}, {-1, 5}, {INT_MAX, INT_MAX}})
    canvas.Pixels(x, y) = clBlack;
  EXPECT_EQ(writes, (std::vector<Write>{{INT_MIN, INT_MIN, 0}, {-1, 5, 0}, {INT_MAX, INT_MAX, 0}}));
}

TEST(Canvas, ACanvasThatCannotDrawRaisesTheLayersError) {
  TCanvas unbound;
  EXPECT_FALSE(unbound.HandleAllocated());
  try {
    unbound.Pixels(500, 500) = clBlack;  // even outside: there is nothing to clip against
    ADD_FAILURE() << "no error without a window";
  } catch (const EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "Control has no window to draw on: the canvas does not allow drawing");
  }

  std::vector<Write> writes;
  TCanvas refused;
  refused.bind(std::make_unique<Target>(writes, true), forms::Rect{0, 0, 10, 10});
  // A handle reports that a target is bound, not that drawing will succeed: this one refuses every
  // write that reaches it.
  EXPECT_TRUE(refused.HandleAllocated());
  refused.Pixels(20, 20) = clBlack;  // clipped: never reaches the screen, so nothing to refuse
  try {
    refused.Pixels(1, 1) = clBlack;
    ADD_FAILURE() << "no error when the screen refuses";
  } catch (const EInvalidOperation& e) {
    EXPECT_STREQ(e.what(), "Cannot draw on the drawing area: its window has gone or has no drawing surface");
  }

  refused.unbind();
  EXPECT_FALSE(refused.HandleAllocated());
  // The point lies inside the area bound before, so the error shows that unbinding removed the
  // target and did not merely leave an old clip in force.
  EXPECT_THROW(refused.Pixels(1, 1) = clBlack, EInvalidOperation);
}

}  // namespace
