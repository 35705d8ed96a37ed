// Image decoding of fixtures made here with the same libraries' encoders.
#include "base/MemoryManager.h"
#include "render/ImageCodec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

#include <vector>

namespace
{
// Write callback for libpng: it appends each chunk to the vector handed to png_set_write_fn, so
// that vector must outlive the writing.
void PngAppend(png_structp png, png_bytep data, png_size_t n)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// Nothing to flush, as the bytes are already in the vector. Passing null instead would install
// libpng's own flush, which treats the io pointer as a FILE.
void PngFlush(png_structp) {}

// A PNG of the given layout from rows of raw samples.
std::vector<uint8_t> MakePng(int w, int h, int depth, int type, const std::vector<uint8_t>& samples,
                             const std::vector<png_color>& palette = {},
                             const std::vector<uint8_t>& trns = {})
{
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, PngAppend, PngFlush);
    png_set_IHDR(png, info, w, h, depth, type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    // For a palette image each entry is the alpha of the index at its place, and indices past the
    // end stay opaque: {0} makes index 0 transparent and leaves index 1 at 0xFF.
    if (!trns.empty()) png_set_tRNS(png, info, trns.data(), static_cast<int>(trns.size()), nullptr);
    png_write_info(png, info);
    // The stride comes from the sample count, so packed and 16-bit layouts need no case of their
    // own: two 1-bit pixels in one row are the single byte 0x40. The samples must hold h whole
    // rows, and h must not be 0.
    size_t rowBytes = samples.size() / static_cast<size_t>(h);
    for (int y = 0; y < h; ++y)
        png_write_row(png, samples.data() + rowBytes * y);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Copies the pixels out before PNG_Release gives up the slot, which also lets the next call decode
// its own bytes. A failed decode returns an empty vector, which matches no expected list.
std::vector<uint32_t> DecodePng(const std::vector<uint8_t>& bytes, int* w, int* h)
{
    uint32_t* p = PNG_Decode(bytes.data(), static_cast<uint32_t>(bytes.size()), w, h, false);
    std::vector<uint32_t> out;
    if (p != nullptr) out.assign(p, p + static_cast<size_t>(*w) * *h);
    PNG_Release();
    return out;
}

TEST(ImageCodec, PngLayoutsAllBecomeEightBitBgra)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> png;
        // Pixels as 0xAARRGGBB. A 16-bit sample keeps its high byte, so 0x1234, 0x5678, 0x9ABC
        // become 12, 56, 9A; the 1-bit row 0x40 is binary 01 in its top bits, so black, then
        // white.
        std::vector<uint32_t> expected;
    } cases[] = {
        {"rgb", MakePng(2, 1, 8, PNG_COLOR_TYPE_RGB, {255, 0, 0, 1, 2, 3}), {0xFFFF0000u, 0xFF010203u}},
        {"rgba",
         MakePng(2, 1, 8, PNG_COLOR_TYPE_RGBA, {255, 0, 0, 255, 0, 0, 255, 128}),
         {0xFFFF0000u, 0x800000FFu}},
        {"rgba 16-bit",
         MakePng(1, 1, 16, PNG_COLOR_TYPE_RGBA, {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xFF, 0xFF}),
         {0xFF12569Au}},
        {"grey", MakePng(2, 1, 8, PNG_COLOR_TYPE_GRAY, {0x40, 0xFF}), {0xFF404040u, 0xFFFFFFFFu}},
        {"grey 1-bit", MakePng(2, 1, 1, PNG_COLOR_TYPE_GRAY, {0x40}), {0xFF000000u, 0xFFFFFFFFu}},
        {"grey 16-bit", MakePng(1, 1, 16, PNG_COLOR_TYPE_GRAY, {0x80, 0x01}), {0xFF808080u}},
        {"grey alpha", MakePng(1, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {0x20, 0x40}), {0x40202020u}},
        {"palette",
         MakePng(2, 1, 8, PNG_COLOR_TYPE_PALETTE, {0, 1}, {{10, 20, 30}, {40, 50, 60}}),
         {0xFF0A141Eu, 0xFF28323Cu}},
        {"palette with transparency",
         MakePng(2, 1, 8, PNG_COLOR_TYPE_PALETTE, {0, 1}, {{10, 20, 30}, {40, 50, 60}}, {0}),
         {0x000A141Eu, 0xFF28323Cu}},
    };
    for (const Case& c : cases)
    {
        int w = 0, h = 0;
        std::vector<uint32_t> got = DecodePng(c.png, &w, &h);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(ImageCodec, PngSlotAndFailures)
{
    std::vector<uint8_t> a = MakePng(1, 1, 8, PNG_COLOR_TYPE_RGB, {1, 2, 3});
    std::vector<uint8_t> b = MakePng(1, 1, 8, PNG_COLOR_TYPE_RGB, {4, 5, 6});
    int w, h;
    uint32_t* first = PNG_Decode(a.data(), static_cast<uint32_t>(a.size()), &w, &h, false);
    uint32_t* second = PNG_Decode(b.data(), static_cast<uint32_t>(b.size()), &w, &h, false);
    EXPECT_EQ(first, second); // the slot still holds the first image
    EXPECT_EQ(second[0], 0xFF010203u);
    PNG_Release();
    // Truncated at every length: a failure with -1 x -1 (or, once the pixels are all
    // there, the image), never a read past the bytes.
    for (size_t n = 0; n < a.size(); ++n)
    {
        uint32_t* p = PNG_Decode(a.data(), static_cast<uint32_t>(n), &w, &h, false);
        if (p != nullptr)
            EXPECT_EQ(p[0], 0xFF010203u) << n;
        else
            EXPECT_EQ(w, -1) << n;
        // Released on every round, failed or not: an image left in the slot would be handed back
        // for the next length without its bytes being decoded.
        PNG_Release();
    }
}

// Encodes a picture of one solid colour. With comps 1 only r is used, as the grey level.
std::vector<uint8_t> MakeJpeg(int w, int h, int comps, uint8_t r, uint8_t g, uint8_t b)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error manager has to be in place before jpeg_create_compress, which may already report
    // through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer makes the library allocate and grow one with malloc; it belongs
    // to the caller afterwards.
    jpeg_mem_dest(&c, &mem, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = comps;
    c.in_color_space = comps == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    // Top quality keeps the loss small enough for the tolerance of 2 the tests allow.
    jpeg_set_quality(&c, 100, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(w) * comps);
    for (int x = 0; x < w; ++x)
        for (int k = 0; k < comps; ++k)
            row[static_cast<size_t>(x) * comps + k] = k == 0 ? r : k == 1 ? g : b;
    // jpeg_write_scanlines advances next_scanline itself, and the same row serves for every line.
    while (c.next_scanline < c.image_height)
    {
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    // mem and size are final only after jpeg_finish_compress. Destroying the compressor does not
    // release mem, hence the separate free.
    std::vector<uint8_t> out(mem, mem + size);
    jpeg_destroy_compress(&c);
    free(mem);
    return out;
}

TEST(ImageCodec, JpegDecodesAndDamageFailsWithoutEndingTheProcess)
{
    std::vector<uint8_t> jpeg = MakeJpeg(8, 8, 3, 10, 20, 30);
    int w = 0, h = 0;
    uint32_t* p = JPEG_Decode(jpeg.data(), static_cast<uint32_t>(jpeg.size()), &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(p[0] >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>((p[0] >> 16) & 0xFF), 10, 2);
    EXPECT_NEAR(static_cast<int>(p[0] & 0xFF), 30, 2);
    MemoryManager::Free(p);
    std::vector<uint8_t> grey = MakeJpeg(8, 8, 1, 0x80, 0, 0);
    p = Image_Decode(grey.data(), static_cast<uint32_t>(grey.size()), &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(static_cast<int>(p[0] & 0xFF), 0x80, 2); // grey, not transparent black
    EXPECT_EQ(p[0] >> 24, 0xFFu);
    MemoryManager::Free(p);
    // A damaged stream: the decoder reports a failure (or a partial image) and the
    // process goes on.
    std::vector<uint8_t> bad = jpeg;
    // Starts past the 2-byte start marker and the 18-byte JFIF segment, so the data still opens as
    // a JPEG and the damage falls on what follows.
    for (size_t i = 20; i < bad.size(); i += 7)
        bad[i] = 0xFF;
    p = JPEG_Decode(bad.data(), static_cast<uint32_t>(bad.size()), &w, &h);
    MemoryManager::Free(p);
    // Ten bytes end inside the JFIF segment, before any picture size or pixels, so here only a
    // failure is right.
    EXPECT_EQ(JPEG_Decode(jpeg.data(), 10, &w, &h), nullptr);
}

// Write callback for giflib, which takes any return value other than n as a failed write.
int GifAppend(GifFileType* gif, const GifByteType* data, int n)
{
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

// A 4 x 4 screen holding one 2 x 1 frame whose pixels are indices 5 and 1, index 5 transparent when asked.
std::vector<uint8_t> MakeGif(bool transparent)
{
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, GifAppend, &error);
    GifColorType colours[8] = {};
    // Colour i is (10i, i, 7), so index 5 is 0x320507 and index 1 is 0x0A0107, the values the test
    // expects.
    for (int i = 0; i < 8; ++i)
        colours[i] = {static_cast<GifByteType>(i * 10), static_cast<GifByteType>(i), 7};
    ColorMapObject* map = GifMakeMapObject(8, colours);
    EGifPutScreenDesc(gif, 4, 4, 8, 0, map);
    if (transparent)
    {
        // A graphic control block: the flag that a transparent index is present, two bytes of
        // delay, then the index 5. It applies to the image that follows, so it must be written
        // before the image descriptor.
        GifByteType gce[4] = {1, 0, 0, 5};
        EGifPutExtension(gif, 0xF9, 4, gce);
    }
    EGifPutImageDesc(gif, 0, 0, 2, 1, false, nullptr);
    GifPixelType line[2] = {5, 1};
    EGifPutLine(gif, line, 2);
    // Closing writes the trailer and frees gif, so the bytes are complete only from here. The map
    // is still ours, because the screen descriptor took a copy.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

TEST(ImageCodec, GifFrameTakesItsOwnSizeAndTransparentIndex)
{
    for (bool transparent : {false, true})
    {
        std::vector<uint8_t> gif = MakeGif(transparent);
        int w = 0, h = 0;
        uint32_t* p = Image_Decode(gif.data(), static_cast<uint32_t>(gif.size()), &w, &h);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(w, 2);
        EXPECT_EQ(h, 1);
        // Transparency clears only the alpha; the palette colour stays in the pixel.
        EXPECT_EQ(p[0], (transparent ? 0u : 0xFF000000u) | 0x320507u);
        EXPECT_EQ(p[1], 0xFF0A0107u);
        MemoryManager::Free(p);
        // Every shortened length, from 0 up, may give null or an image; either goes to Free, and
        // the test asks only that the decoder returns.
        for (size_t n = 0; n < gif.size(); ++n)
            MemoryManager::Free(GIF_Decode(gif.data(), static_cast<uint32_t>(n), &w, &h));
    }
}
} // namespace
