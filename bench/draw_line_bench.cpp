// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// DrawLine on the host, per pixel, beside the least a line can cost.
//
//   DrawLine/headless       the program runs on a HeadlessBackend and the press
//                           handler's DrawLine(0, 0, 300, 200) goes through the
//                           canvas (clip, client coordinates, colour) to the
//                           screen model, which records every write (the
//                           record is cleared between lines);
//   DrawLine/counting       the same DrawLine with the drawing area's canvas
//                           bound, as the window binds it, to a target that
//                           only counts the writes: the cost of the component
//                           path alone;
//   PlainLoop               Bresenham inlined, writing into a client-sized
//                           array with the same clipping test.
//
// Each iteration is one 301-pixel line; the "ns_per_pixel" counter is the
// time of one line divided by 301.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "application.h"
#include "headless_backend.h"
#include "unit1.h"

namespace {

constexpr std::int32_t kX1 = 300, kY1 = 200, kPixels = 301;
constexpr std::int32_t kAreaLeft = 13, kAreaTop = 16, kAreaWidth = 437, kAreaHeight = 291;
constexpr std::int32_t kClientWidth = 462, kClientHeight = 395;

void perPixel(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * kPixels);
  state.counters["ns_per_pixel"] = benchmark::Counter(
      double(state.iterations()) * kPixels, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Runs linedraw's main body on a headless screen with `body` as the user.
template <typename Body>
void withProgram(benchmark::State& state, Body body) {
  forms::HeadlessBackend screen;
  screen.onRun([&](forms::HeadlessBackend& s) { body(s); });
  if (forms::RunProgram(ProgramMain, screen) != 0) state.SkipWithError("the program failed");
}

void DrawLineHeadless(benchmark::State& state) {
  withProgram(state, [&](forms::HeadlessBackend& s) {
    for (auto _ : state) {
      s.clearWrites();
      DrawLine(0, 0, kX1, kY1, clBlack);
    }
    if (s.writes().size() != std::size_t(kPixels)) state.SkipWithError("not 301 writes");
  });
  perPixel(state);
}
BENCHMARK(DrawLineHeadless)->Name("DrawLine/headless");

class CountingCanvas : public forms::BackendCanvas {
 public:
  void setPixel(std::int32_t, std::int32_t, forms::Rgb) override { ++count; }
  forms::Rgb systemColour(int) override { return 0; }
  std::int64_t count = 0;
};

void DrawLineCounting(benchmark::State& state) {
  withProgram(state, [&](forms::HeadlessBackend&) {
    auto target = std::make_unique<CountingCanvas>();
    CountingCanvas* counter = target.get();
    TPaintBox& area = *Form1->PaintBox1;
    area.Canvas->bind(std::move(target), forms::Rect{area.Left(), area.Top(), area.Width(), area.Height()});
    for (auto _ : state) DrawLine(0, 0, kX1, kY1, clBlack);
    if (counter->count != std::int64_t(state.iterations()) * kPixels) state.SkipWithError("lost writes");
  });
  perPixel(state);
}
BENCHMARK(DrawLineCounting)->Name("DrawLine/counting");

// The same decisions as DrawLine for a line with x as the major axis,
// written straight into an image of the client area.
inline void plainLine(std::uint32_t* image, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                      std::int32_t y1, std::uint32_t colour) {
  std::int32_t dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 > y0 ? y1 - y0 : y0 - y1;
  std::int32_t sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
  auto plot = [&](std::int32_t x, std::int32_t y) {
    if (x >= 0 && y >= 0 && x < kAreaWidth && y < kAreaHeight)
      image[(kAreaTop + y) * kClientWidth + kAreaLeft + x] = colour;
  };
  std::int32_t x = x0, y = y0, d = 2 * dy - dx;
  plot(x, y);
  for (std::int32_t i = 1; i <= dx; ++i) {
    if (d > 0) {
      d += 2 * (dy - dx);
      y += sy;
    } else {
      d += 2 * dy;
    }
    x += sx;
    plot(x, y);
  }
}

void PlainLoop(benchmark::State& state) {
  std::vector<std::uint32_t> image(std::size_t(kClientWidth) * kClientHeight, 0xF0F0F0);
  std::int32_t x1 = kX1, y1 = kY1;
  for (auto _ : state) {
    // Opaque end point and colour, so the loop cannot be folded away.
    benchmark::DoNotOptimize(x1);
    benchmark::DoNotOptimize(y1);
    plainLine(image.data(), 0, 0, x1, y1, 0);
    benchmark::ClobberMemory();
  }
  if (image[(kAreaTop + kY1) * kClientWidth + kAreaLeft + kX1] != 0) state.SkipWithError("no line");
  perPixel(state);
}
BENCHMARK(PlainLoop);

}  // namespace

BENCHMARK_MAIN();
