// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: the linedraw developers
//
// MAINICON as the X11 and web back ends read it: the images in order, up to
// the first damaged one, each side at most an icon file's 256.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "icon_images.h"

namespace {

// An image's record: width, height, then its pixels (0xAARRGGBB), each
// little-endian 32-bit; `pixels` fewer than the sides say leaves it short.
void image(std::vector<std::uint8_t>& out, std::uint32_t w, std::uint32_t h, std::size_t pixels) {
  auto word = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
  };
  word(w);
  word(h);
  for (std::size_t i = 0; i < pixels; ++i) word(0xFF000000u | std::uint32_t(i));
}

struct Case {
  const char* what;
  std::vector<std::uint8_t> data;
  std::vector<std::uint32_t> widths;  // of the images read
};

std::vector<std::uint8_t> images(std::initializer_list<std::array<std::uint32_t, 3>> list) {
  std::vector<std::uint8_t> out;
  for (auto [w, h, pixels] : list) image(out, w, h, pixels);
  return out;
}

}  // namespace

TEST(IconImages, ImagesInOrderUpToTheFirstDamagedOne) {
  const Case cases[] = {
      {"two images", images({{16, 16, 256}, {2, 1, 2}}), {16, 2}},
      {"a side of 256, the largest an icon file holds", images({{256, 256, 65536}, {1, 1, 1}}), {256, 1}},
      {"a width over 256", images({{1, 1, 1}, {257, 1, 257}, {1, 1, 1}}), {1}},
      {"a height over 256", images({{1, 1, 1}, {1, 257, 257}}), {1}},
      {"a width of 0", images({{0, 1, 0}, {1, 1, 1}}), {}},
      {"a height of 0", images({{1, 0, 0}, {1, 1, 1}}), {}},
      {"fewer pixels than the sides say", images({{1, 1, 1}, {4, 4, 15}}), {1}},
      {"sides too large to multiply in 32 bits", images({{1, 1, 1}, {0xFFFFFFFF, 0xFFFFFFFF, 4}}), {1}},
      {"a header cut short",
       [] {
         auto d = images({{1, 1, 1}});
         d.insert(d.end(), {2, 0, 0, 0, 2});
         return d;
       }(),
       {1}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    std::vector<forms::IconImage> read = forms::decodeIconImages(c.data);
    std::vector<std::uint32_t> widths;
    for (const auto& i : read) {
      widths.push_back(i.width);
      ASSERT_EQ(i.argb.size(), std::size_t(i.width) * i.height) << c.what;
    }
    EXPECT_EQ(widths, c.widths) << c.what;
  }
}

TEST(IconImages, PixelsAreLittleEndianArgbRowByRow) {
  std::vector<std::uint8_t> data = images({{2, 1, 0}});
  data.insert(data.end(), {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55});
  auto read = forms::decodeIconImages(data);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].height, 1u);
  EXPECT_EQ(read[0].argb, (std::vector<std::uint32_t>{0x11223344u, 0x55667788u}));
}

TEST(IconImages, OneImageThatFitsAlone) {
  std::vector<std::uint8_t> data = images({{32, 32, 1024}, {16, 16, 256}, {16, 16, 256}, {48, 48, 2304}});
  auto small = forms::decodeIconImage(data, 16);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width, 16u);
  EXPECT_EQ(small->height, 16u);
  EXPECT_EQ(small->argb, forms::decodeIconImages(data)[1].argb) << "the first of that side";
  // No image of that side: the narrowest one wider (a place 20 pixels
  // across at a ratio of 1.25, 24 at 1.5), else the widest.
  for (auto [side, width] : {std::pair{20u, 32u}, {24u, 32u}, {33u, 48u}, {64u, 48u}, {8u, 16u}}) {
    auto fit = forms::decodeIconImage(data, side);
    ASSERT_TRUE(fit) << side;
    EXPECT_EQ(fit->width, width) << "a place " << side << " pixels across";
  }
  // Past a damaged image, nothing is read, as decodeIconImages reads nothing.
  auto damaged = forms::decodeIconImage(images({{32, 32, 1024}, {0, 1, 0}, {16, 16, 256}}), 16);
  ASSERT_TRUE(damaged);
  EXPECT_EQ(damaged->width, 32u);
  EXPECT_FALSE(forms::decodeIconImage({}, 16));
  EXPECT_FALSE(forms::decodeIconImage(images({{0, 1, 0}}), 16));
}
