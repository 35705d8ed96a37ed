// The in-memory 32-bit image and its edits.
#include "render/Bitmap32.h"

#include "data/buffer/Stream.h"
#include "render/Bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace
{
// A bitmap's pixel rows (without the header) as bytes.
std::vector<uint8_t> Rows(TBitmap& b)
{
    int pitch = 0;
    const uint8_t* p = b.Lock(0, nullptr, &pitch);
    return std::vector<uint8_t>(p, p + static_cast<size_t>(pitch) * b.GetHeight());
}
} // namespace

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
    EXPECT_EQ(frame.CreateTBitmap(), nullptr);
    EXPECT_EQ(frame.CreateTBitmapRGB(), nullptr);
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
    std::unique_ptr<TBitmap> rgba = b.CreateTBitmap(), rgb = b.CreateTBitmapRGB();
    ASSERT_NE(rgba, nullptr);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(rgba->GetPixelFormat(), BITMAP_FORMAT_32);
    EXPECT_EQ(Rows(*rgba), (std::vector<uint8_t>{0, 0, 1, 0x11, 0, 0, 2, 0x22}));
    EXPECT_EQ(rgb->GetPixelFormat(), BITMAP_FORMAT_24);
    EXPECT_EQ(rgb->GetPitch(), 6);
    EXPECT_EQ(Rows(*rgb), (std::vector<uint8_t>{1, 0, 0, 2, 0, 0}));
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

TEST(Bitmap, BlockHeaderAndPitchFollowTheFormat)
{
    std::unique_ptr<TBitmap> b = TBitmap_New();
    EXPECT_EQ(b->GetWidth(), 0);
    EXPECT_EQ(b->GetHeight(), 0);
    EXPECT_EQ(b->GetPixelFormat(), BITMAP_FORMAT_32);
    EXPECT_EQ(b->GetBlock(), nullptr);
    // Pitch by format: no padding to four bytes.
    const std::pair<int, int> pitches[] = {{1, 2},  {2, 8},  {3, 16}, {4, 32},
                                           {5, 32}, {6, 48}, {7, 64}, {9, 0}};
    b->SetWidth(16);
    for (auto [format, pitch] : pitches)
    {
        b->SetPixelFormat(format);
        EXPECT_EQ(b->GetPitch(), pitch) << "format " << format;
    }
    b->SetPixelFormat(BITMAP_FORMAT_24);
    b->SetWidth(5);
    b->SetHeight(3);
    uint8_t* row = nullptr;
    int pitch = 0;
    uint8_t* pixels = b->Lock(2, &row, &pitch);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pitch, 15);
    EXPECT_EQ(row, pixels + 30);
    EXPECT_EQ(b->GetBlockSize(), 52u + 45u);
    EXPECT_EQ(pixels, b->GetBlock() + 52);
    // A block made by Lock carries only the pixel offset in its header; all else is zero.
    std::vector<uint8_t> header(b->GetBlock(), b->GetBlock() + 52);
    std::vector<uint8_t> want(52, 0);
    want[8] = 52;
    EXPECT_EQ(header, want);
    b->Lock(3, &row, nullptr);
    EXPECT_EQ(row, nullptr) << "a row past the bottom has no address";

    // Assign copies size, format and the block; FreePixels keeps the size.
    pixels[0] = 0xAB;
    TBitmap copy;
    copy.Assign(*b);
    EXPECT_EQ(copy.GetWidth(), 5);
    EXPECT_EQ(copy.GetPixelFormat(), BITMAP_FORMAT_24);
    ASSERT_NE(copy.GetBlock(), nullptr);
    EXPECT_NE(copy.GetBlock(), b->GetBlock());
    EXPECT_EQ(copy.GetBlock()[52], 0xAB);
    copy.FreePixels();
    EXPECT_EQ(copy.GetBlock(), nullptr);
    EXPECT_EQ(copy.GetHeight(), 3);
}

TEST(Bitmap, LoaderHandsOutFrameCopiesWithAFullHeader)
{
    const uint32_t px[6] = {0x80102030u, 2, 3, 4, 5, 0xFF0000FFu};
    std::unique_ptr<BitmapLoader> loader = BitmapLoader_CreateFromRGBA(px, 3, 2);
    ASSERT_NE(loader, nullptr);
    EXPECT_FALSE(loader->IsAnimated());
    EXPECT_EQ(loader->GetFrameCount(), 1);
    EXPECT_EQ(loader->GetFrame(1), nullptr);
    EXPECT_EQ(loader->GetFrame(-1), nullptr);
    std::unique_ptr<TBitmap> frame = loader->GetFrame(0);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetWidth(), 3);
    EXPECT_EQ(frame->GetHeight(), 2);
    EXPECT_EQ(frame->GetPixelFormat(), BITMAP_FORMAT_32);
    EXPECT_EQ(frame->GetPitch(), 12);
    const uint8_t* block = frame->GetBlock();
    ASSERT_EQ(frame->GetBlockSize(), 52u + 24u);
    const uint8_t header[30] = {76, 0, 0, 0, 0, 0, 0, 0, 52, 0, 0, 0,  40, 0, 0,
                                0,  3, 0, 0, 0, 2, 0, 0, 0,  1, 0, 32, 0,  0, 0};
    EXPECT_EQ(std::memcmp(block, header, sizeof header), 0);
    EXPECT_EQ(std::memcmp(block + 52, px, sizeof px), 0);
    // Each frame is a copy of its own.
    std::unique_ptr<TBitmap> again = loader->GetFrame(0);
    EXPECT_NE(again->GetBlock(), block);

    // Into the program's image, with and without the alpha.
    CBitmap32 image;
    image.InitFromTBitmapEx(frame.get(), false, false, true);
    ASSERT_TRUE(image.IsValid());
    EXPECT_EQ(image.Pixel(0, 0), 0x80102030u);
    image.InitFromTBitmapEx(frame.get(), false, false, false);
    EXPECT_EQ(image.Pixel(0, 0), 0xFF102030u);
    EXPECT_EQ(image.Pixel(2, 1), 0xFF0000FFu);
    // The 24-bit form of a picture comes back the same, opaque.
    std::unique_ptr<TBitmap> rgb = image.CreateTBitmapRGB();
    CBitmap32 back;
    back.InitFromTBitmap(rgb.get(), false, false);
    ASSERT_TRUE(back.IsValid());
    EXPECT_EQ(back.Pixel(1, 0), 0xFF000002u);
    // Only a 32-bit source keeps its alpha; other formats leave the image invalid.
    back.InitFromIBitmap32(rgb.get(), false, false);
    EXPECT_FALSE(back.IsValid());
    rgb->SetPixelFormat(BITMAP_FORMAT_16);
    back.InitFromIBitmap(rgb.get(), false, false);
    EXPECT_FALSE(back.IsValid());
    back.InitFromIBitmap(nullptr, true, true);
    EXPECT_FALSE(back.IsValid());
    EXPECT_EQ(BitmapLoader_CreateFromRGBA(nullptr, 1, 1), nullptr);
    EXPECT_EQ(BitmapLoader_CreateFromRGBA(px, 0, 1), nullptr);
}

TEST(Bitmap, AttachAndStreamsRefuseWhatDoesNotFit)
{
    // A header claiming more rows than the block holds.
    auto block = std::make_unique<uint8_t[]>(52 + 16);
    block[8] = 52;
    block[16] = 2; // width
    block[20] = 3; // height: needs 24 bytes
    TBitmap b;
    EXPECT_FALSE(b.Attach(std::move(block), 52 + 16));
    EXPECT_EQ(b.GetBlock(), nullptr);

    const uint8_t px[6] = {1, 2, 3, 4, 5, 6};
    CStream s(17); // one byte short of a 2 x 1 24-bit picture
    s.WriteInteger(2);
    s.WriteInteger(1);
    s.WriteInteger(BITMAP_FORMAT_24);
    s.WriteBytes(px, 5);
    s.SetPosition(0);
    EXPECT_FALSE(b.LoadFromStream(&s));
    EXPECT_EQ(s.GetPosition(), 0);
    CStream whole(18);
    whole.WriteBytes(s.GetData(), 17);
    whole.WriteBytes(px + 5, 1);
    whole.SetPosition(0);
    ASSERT_TRUE(b.LoadFromStream(&whole));
    EXPECT_EQ(Rows(b), std::vector<uint8_t>(px, px + 6));
    CBitmap32 image;
    image.InitFromIBitmap(&b, false, false);
    EXPECT_EQ(image.Pixel(1, 0), 0xFF060504u);
}

TEST(Bitmap32, GradientKindsGiveTheirWorkedOutPixels)
{
    // Black to white: each pixel's grey level, worked out from the kind's formula.
    struct Case
    {
        int kind, width, height, x, y;
        uint32_t grey;
    };
    const Case cases[] = {
        {0, 4, 1, 3, 0, 191}, // 3 / 4
        {1, 1, 4, 0, 2, 128}, // 2 / 4
        {2, 5, 5, 1, 2, 102}, // border distance 1 / 2.5
        {2, 5, 5, 0, 0, 0},
        // Ellipse of 4 x 4: ring 1 (half-axes 1, centre (2, 2)) holds (2, 2), (1, 2) and
        // (2, 1) at 1 / 2; (1, 1) lies outside it and keeps ring 0's colour 1.
        {3, 4, 4, 2, 2, 128},
        {3, 4, 4, 1, 2, 128},
        {3, 4, 4, 2, 1, 128},
        {3, 4, 4, 1, 1, 0},
        {4, 5, 1, 2, 0, 204}, // 2 / 2.5
        {4, 5, 1, 4, 0, 0},
        {5, 1, 4, 0, 1, 128}, // 1 / 2
        {5, 1, 4, 0, 3, 0},
    };
    for (const Case& c : cases)
    {
        CBitmap32 g;
        g.InitGradient(c.width, c.height, 0x000000, 0xFFFFFF, c.kind);
        EXPECT_EQ(g.Pixel(c.x, c.y), 0xFF000000u | c.grey * 0x010101u)
            << "kind " << c.kind << " at " << c.x << "," << c.y;
    }
}
