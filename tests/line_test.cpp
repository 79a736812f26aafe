// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The line routine, watched through what its drawing area's canvas gets.
// Coordinates are the drawing area's: (0, 0) is its top-left pixel, x grows to
// the right and y downwards.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <set>

#include "reference_line.h"
#include "support.h"

namespace {

// Takes every write the canvas passes on. Bound unclipped, it sees the writes
// as DrawLine made them, pixels outside the drawing area included.
class Recorder : public forms::BackendCanvas {
 public:
  // The vector belongs to the caller and is held by reference, so it must still exist whenever
  // something is drawn through this canvas.
  explicit Recorder(std::vector<Pt>& pts) : pts_(pts) {}
  void setPixel(std::int32_t x, std::int32_t y, forms::Rgb colour) override {
    EXPECT_EQ(colour, 0u);
    pts_.push_back({x, y});
  }
  forms::Rgb systemColour(int) override { return 0; }

 private:
  std::vector<Pt>& pts_;
};

// Runs the program and draws each line with DrawLine while its window is up.
std::vector<std::vector<Pt>> drawLines(const std::vector<std::array<std::int32_t, 4>>& lines) {
  std::vector<std::vector<Pt>> result;
  Screen screen;
  int status = runLinedraw(screen, [&](Screen&) {
    for (const auto& l : lines) {
      std::vector<Pt> pts;
      // A new recorder for each line keeps the pixels of one line apart from those of the next.
      Form1->PaintBox1->Canvas->bindUnclipped(std::make_unique<Recorder>(pts));
      DrawLine(l[0], l[1], l[2], l[3], 0);
      // Lines are drawn in the order given, so result[i] holds the writes of lines[i].
      result.push_back(pts);
    }
  });
  EXPECT_EQ(status, 0);
  return result;
}

std::vector<Pt> drawLine(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  // at(0) throws if the script never ran and the result is empty, where [0] would read past the
  // end.
  return drawLines({{x0, y0, x1, y1}}).at(0);
}

// The pixels of a straight run along one axis.
std::vector<Pt> run(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
  std::vector<Pt> pts;
  // The loop has no bound of its own: it ends only on reaching (x1, y1), so the run must be
  // horizontal, vertical or exactly diagonal. An equal coordinate gets step 0, and run(8, 5, 2, 5)
  // gives seven pixels from x = 8 down to x = 2.
  for (std::int64_t i = 0;; ++i) {
    pts.push_back({x0 + i * (x1 > x0 ? 1 : x1 < x0 ? -1 : 0), y0 + i * (y1 > y0 ? 1 : y1 < y0 ? -1 : 0)});
    if (pts.back() == Pt{x1, y1}) return pts;
  }
}

TEST(DrawLine, ClickLineIsTheExpectedThreeHundredAndOnePixels) {
  std::vector<Pt> pts = drawLine(0, 0, 300, 200);
  // One pixel for each step along the longer axis, plus the start: max(300, 200) + 1.
  ASSERT_EQ(pts.size(), 301u);
  std::vector<Pt> head(pts.begin(), pts.begin() + 12), tail(pts.end() - 6, pts.end());
  // The exact y at x is 2x/3, taken to the nearest row: 0.67 gives 1 at x = 1, 1.33 gives 1 at x =
  // 2, and 2 is met exactly at x = 3.
  EXPECT_EQ(
      head,
      (std::vector<Pt>{
          {0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 3}, {6, 4}, {7, 5}, {8, 5}, {9, 6}, {10, 7}, {11, 7}}));
  EXPECT_EQ(tail, (std::vector<Pt>{{295, 197}, {296, 197}, {297, 198}, {298, 199}, {299, 199}, {300, 200}}));
  EXPECT_EQ(pts, referenceLine(0, 0, 300, 200));
}

struct Case {
  const char* what;
  std::array<std::int32_t, 4> line;
  std::vector<Pt> pixels;
};

TEST(DrawLine, EdgeCases) {
  // In a tie the line keeps its present row. From (0, 0) to (4, 2) the exact y at x = 1 is 0.5, so
  // the pixel is (1, 0). Coming from (2, 1) to (0, 0) the same tie keeps row 1 and gives (1, 1),
  // which is why the direction matters.
  const Case cases[] = {
      {"single point", {7, 9, 7, 9}, {{7, 9}}},
      {"horizontal", {2, 5, 8, 5}, run(2, 5, 8, 5)},
      {"horizontal leftwards", {8, 5, 2, 5}, run(8, 5, 2, 5)},
      {"vertical", {4, 1, 4, 9}, run(4, 1, 4, 9)},
      {"vertical upwards", {4, 9, 4, 1}, run(4, 9, 4, 1)},
      {"exact diagonal", {0, 0, 5, 5}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}},
      {"tie goes straight", {0, 0, 4, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
      {"tie goes straight, short", {0, 0, 2, 1}, {{0, 0}, {1, 0}, {2, 1}}},
      {"swapped endpoints draw other pixels", {2, 1, 0, 0}, {{2, 1}, {1, 1}, {0, 0}}},
      {"decreasing x and y", {5, 2, 0, 0}, {{5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
      {"anti-diagonal", {0, 3, 3, 0}, {{0, 3}, {1, 2}, {2, 1}, {3, 0}}},
      {"steep, y major", {0, 0, 2, 5}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
      {"outside the area still passed on", {-3, -2, 500, 400}, referenceLine(-3, -2, 500, 400)},
  };
  std::vector<std::array<std::int32_t, 4>> lines;
  for (const Case& c : cases) lines.push_back(c.line);
  auto drawn = drawLines(lines);
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(drawn[i], cases[i].pixels) << cases[i].what;
}

TEST(DrawLine, AgreesWithTheReferenceOnRandomLines) {
  // The fixed seed repeats the same lines from run to run with a given standard library, so a
  // failure can be reproduced.
  std::mt19937 rng(20261215);
  // Coordinates within 2048 of zero keep the differences below at 4096 or less, well inside 32
  // bits.
  std::uniform_int_distribution<std::int32_t> coord(-(1 << 11), 1 << 11);
  std::vector<std::array<std::int32_t, 4>> lines;
  for (int i = 0; i < 3000; ++i) lines.push_back({coord(rng), coord(rng), coord(rng), coord(rng)});
  auto drawn = drawLines(lines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto [x0, y0, x1, y1] = lines[i];
    const std::vector<Pt>& pts = drawn[i];
    SCOPED_TRACE(testing::Message() << "line (" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1 << ")");
    // Stops the test on a wrong count, since a later front() or back() needs at least one pixel.
    ASSERT_EQ(pts.size(), std::size_t(std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1));
    EXPECT_EQ(pts.front(), (Pt{x0, y0}));
    EXPECT_EQ(pts.back(), (Pt{x1, y1}));
    for (std::size_t k = 1; k < pts.size(); ++k)
      ASSERT_TRUE(std::abs(pts[k].x - pts[k - 1].x) <= 1 && std::abs(pts[k].y - pts[k - 1].y) <= 1 &&
                  !(pts[k] == pts[k - 1]))
          << "step " << k << " is not to a neighbour";
    EXPECT_EQ(std::set<Pt>(pts.begin(), pts.end()).size(), pts.size()) << "a pixel written twice";
    ASSERT_EQ(pts, referenceLine(x0, y0, x1, y1));
  }
}

// Compares each write with the reference as it arrives, so that lines of
// hundreds of millions of pixels need no record.
class ReferenceChecker : public forms::BackendCanvas {
 public:
  ReferenceChecker(std::array<std::int32_t, 4> line) : line_(line) {}
  void setPixel(std::int32_t x, std::int32_t y, forms::Rgb) override {
    bool same = Pt{x, y} == referencePixel(line_[0], line_[1], line_[2], line_[3], count_);
    // The count goes up only for a pixel that differs, because && skips the increment otherwise.
    // The old value 0 marks the first difference, whose index is kept for the failure message.
    if (!same && mismatches_++ == 0) firstMismatch_ = count_;
    ++count_;
  }
  forms::Rgb systemColour(int) override { return 0; }
  std::array<std::int32_t, 4> line_;
  std::int64_t count_ = 0, mismatches_ = 0, firstMismatch_ = -1;
};

TEST(DrawLine, SpansNearTwoToTheTwentyNineStayExact) {
  // The first line spans 2^29 + 12345 columns and is x major. The second runs upwards over 2^29
  // rows while x moves by only 10, so both major axes are covered.
  const std::array<std::int32_t, 4> lines[] = {
      {-(1 << 28), 5, (1 << 28) + 12345, 5 + (1 << 28) + 777},
      {3, (1 << 29) - 1, -7, -1},
  };
  Screen screen;
  runLinedraw(screen, [&](Screen&) {
    for (const auto& l : lines) {
      auto checker = std::make_unique<ReferenceChecker>(l);
      // The canvas takes ownership of the checker, so this plain pointer is kept to read the
      // counters, before another canvas is bound.
      ReferenceChecker* c = checker.get();
      Form1->PaintBox1->Canvas->bindUnclipped(std::move(checker));
      DrawLine(l[0], l[1], l[2], l[3], 0);
      // Widened to 64 bits before subtracting, so the expected count does not depend on the range
      // of 32-bit arithmetic.
      std::int64_t expected =
          std::max(std::abs(std::int64_t(l[2]) - l[0]), std::abs(std::int64_t(l[3]) - l[1])) + 1;
      // The count is needed beside the mismatches: a line that stopped early would have none.
      EXPECT_EQ(c->count_, expected);
      EXPECT_EQ(c->mismatches_, 0) << "first at pixel " << c->firstMismatch_;
    }
  });
}

}  // namespace
