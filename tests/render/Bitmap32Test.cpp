// The in-memory 32-bit image and its edits.
#include "render/Bitmap32.h"

#include <gtest/gtest.h>

#include <utility>

TEST(Bitmap32, ConstructionKeepsToItsBounds)
{
    CBitmap32 b;
    b.InitFilled(0, -5, 0x0000FF);
    ASSERT_TRUE(b.IsValid());
    EXPECT_EQ(b.GetWidth(), 1);
    EXPECT_EQ(b.GetHeight(), 1);
    EXPECT_EQ(b.Pixel(0, 0), 0xFFFF0000u);

    CBitmap32 strip, frame;
    strip.InitFilled(128, 32, 0);
    strip.GetPixels()[96] = 0xFF123456u;
    frame.InitSubRect(strip, 96, 0, 32, 32);
    ASSERT_TRUE(frame.IsValid());
    EXPECT_EQ(frame.Pixel(0, 0), 0xFF123456u);
    frame.InitSubRect(strip, 97, 0, 32, 32);
    EXPECT_FALSE(frame.IsValid());
    frame.InitSubRect(strip, -1, 0, 4, 4);
    EXPECT_FALSE(frame.IsValid());
    frame.InitSubRect(frame, 0, 0, 1, 1); // an invalid source stays invalid
    EXPECT_FALSE(frame.IsValid());
    EXPECT_TRUE(frame.CreateRGBA().empty());
    frame.Resize(4, 4);
    EXPECT_EQ(frame.GetWidth(), 0);

    const uint32_t two[2] = {0x11000001u, 0x22000002u};
    b.InitFromPixels(two, 2, 1, false, false, false);
    b.Resize(4, 1);
    EXPECT_EQ(b.Pixel(0, 0), 0xFF000001u);
    EXPECT_EQ(b.Pixel(1, 0), 0xFF000001u);
    EXPECT_EQ(b.Pixel(2, 0), 0xFF000002u);
    EXPECT_EQ(b.Pixel(3, 0), 0xFF000002u);
    b.InitFromPixels(two, 2, 1, true, false, false);
    EXPECT_EQ(b.Pixel(1, 0), 0x22000002u);
    EXPECT_EQ(b.CreateRGBA(), (std::vector<uint8_t>{0, 0, 1, 0x11, 0, 0, 2, 0x22}));
    EXPECT_EQ(b.CreateBGR(), (std::vector<uint8_t>{1, 0, 0, 2, 0, 0}));
}

TEST(Bitmap32, GradientsMixTheirColours)
{
    CBitmap32 g;
    g.InitGradient(4, 1, 0x000000, 0xFFFFFF, 0);
    const uint32_t columns[4] = {0, 64, 128, 191};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(g.Pixel(x, 0), 0xFF000000u | columns[x] * 0x010101u) << x;
    g.InitGradient(1, 2, 0x0000FF, 0xFF0000, 1); // red to blue, down
    EXPECT_EQ(g.Pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(g.Pixel(0, 1), 0xFF800080u);
    g.InitGradient(5, 5, 0x000000, 0xFFFFFF, 2); // border colour 1, centre towards colour 2
    EXPECT_EQ(g.Pixel(0, 2), 0xFF000000u);
    EXPECT_EQ(g.Pixel(2, 2), 0xFFCCCCCCu); // 2 / 2.5
    g.InitGradient(6, 6, 0x000000, 0xFFFFFF, 3);
    EXPECT_EQ(g.Pixel(0, 0), 0xFF000000u); // outside every ellipse
    EXPECT_NE(g.Pixel(3, 3), 0xFF000000u);
    g.InitGradient(4, 1, 0x000000, 0xFFFFFF, 4);
    EXPECT_EQ(g.Pixel(0, 0), g.Pixel(3, 0));
    EXPECT_EQ(g.Pixel(1, 0), 0xFF808080u);
    g.InitGradient(3, 3, 0xFFFFFF, 0xFFFFFF, 9);
    EXPECT_EQ(g.Pixel(1, 1), 0xFF000000u);
    g.InitGradient(0, 0, 0, 0, 0);
    EXPECT_EQ(g.GetWidth(), 1);
}

TEST(Bitmap32, ColourKeyLeavesNoFringeAndBoxesTheRest)
{
    // A 3 x 3 picture with a green centre on magenta: the key is the bottom-left pixel.
    const uint32_t M = 0xFFFF00FFu, G = 0xFF00FF00u;
    const uint32_t px[9] = {M, M, M, M, G, M, M, M, M};
    CBitmap32 b;
    b.InitFromPixels(px, 3, 3, false, true, false);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
        {
            if (x != 1 || y != 1)
            {
                EXPECT_EQ(b.Pixel(x, y) >> 24, 0u) << x << "," << y;
            }
        }
    // The pixels beside the visible one take its colour; the corners touch no visible pixel.
    for (auto [x, y] : {std::pair{1, 0}, {0, 1}, {2, 1}, {1, 2}})
        EXPECT_EQ(b.Pixel(x, y), 0x0000FF00u) << x << "," << y;
    EXPECT_EQ(b.Pixel(1, 1), G);
    BitmapBox box = b.GetBoundingBox();
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.top, 1);
    EXPECT_EQ(box.right, 1);
    EXPECT_EQ(box.bottom, 1);

    // Smoothing: the centre loses 32 for each transparent neighbour while it has 32 left.
    b.InitFromPixels(px, 3, 3, false, true, true);
    EXPECT_EQ(b.Pixel(1, 1) >> 24, 0xFFu - 7 * 32);

    CBitmap32 clear;
    const uint32_t none[100] = {};
    clear.InitFromPixels(none, 10, 10, true, false, false);
    box = clear.GetBoundingBox();
    EXPECT_EQ(box.left, 9);
    EXPECT_EQ(box.top, 9);
    EXPECT_EQ(box.right, 0);
    EXPECT_EQ(box.bottom, 0);

    // Alpha from another image's brightness, never raised.
    CBitmap32 mask;
    mask.InitFilled(2, 2, 0x303030);
    CBitmap32 target;
    target.InitFilled(3, 1, 0xFFFFFF);
    target.SetAlphaFrom(mask);
    EXPECT_EQ(target.Pixel(0, 0) >> 24, 0x30u);
    EXPECT_EQ(target.Pixel(2, 0) >> 24, 0xFFu); // outside the mask
}
