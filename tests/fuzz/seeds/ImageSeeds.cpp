// Image seeds, written by the libraries the decoders read with, so every decoder starts
// from files that pass its header checks and the fuzzer works on what lies behind them.
#include "Seeds.h"

#include <gif_lib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
// libjpeg's header needs FILE and size_t declared first.
#include <jpeglib.h>

namespace
{
constexpr int Width = 5, Height = 3; // odd sizes reach the packed-row and edge paths

void Fail(const char* what)
{
    std::fprintf(stderr, "make_fuzz_seeds: %s\n", what);
    std::exit(1);
}

void PngWrite(png_structp png, png_bytep data, png_size_t size)
{
    auto* out = static_cast<SeedBytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

void PngFlush(png_structp) {}

// A PNG of the colour type and bit depth given; the sample values run over the whole range
// of the depth so that packed samples differ.
SeedBytes Png(int colourType, int depth, bool interlaced, bool transparentColour)
{
    SeedBytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) Fail("cannot start a PNG");
    if (setjmp(png_jmpbuf(png))) Fail("cannot write a PNG");
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, Width, Height, depth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    const int levels = 1 << depth;
    if (colourType == PNG_COLOR_TYPE_PALETTE)
    {
        png_color palette[256];
        png_byte alpha[256];
        for (int i = 0; i < levels; ++i)
        {
            palette[i] = {static_cast<png_byte>(i * 37), static_cast<png_byte>(255 - i),
                          static_cast<png_byte>(i * 11)};
            alpha[i] = static_cast<png_byte>(255 - i * 5);
        }
        png_set_PLTE(png, info, palette, levels);
        if (transparentColour) png_set_tRNS(png, info, alpha, levels > 4 ? 4 : levels, nullptr);
    }
    else if (transparentColour)
    {
        png_color_16 key = {0, 1, 1, 1, 1};
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    png_write_info(png, info);
    const int channels = png_get_channels(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    std::vector<png_byte> rows(rowBytes * Height);
    // Every byte from a running counter: with any packing, the samples cover many values.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<png_byte>(i * 53 + channels);
    if (colourType == PNG_COLOR_TYPE_PALETTE && depth == 8)
        for (png_byte& b : rows)
            b = static_cast<png_byte>(b % levels);
    std::vector<png_bytep> pointers;
    for (int y = 0; y < Height; ++y)
        pointers.push_back(rows.data() + y * rowBytes);
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

SeedBytes Jpeg(bool colour, bool progressive)
{
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    // Larger than one block each way, so the decoder crosses block rows.
    const int w = 19, h = 11;
    c.image_width = w;
    c.image_height = h;
    c.input_components = colour ? 3 : 1;
    c.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 80, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<JSAMPLE> row(static_cast<size_t>(w * c.input_components));
    while (c.next_scanline < c.image_height)
    {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<JSAMPLE>(i * 13 + c.next_scanline * 29);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    SeedBytes out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

int GifWrite(GifFileType* gif, const GifByteType* data, int size)
{
    auto* out = static_cast<SeedBytes*>(gif->UserData);
    out->insert(out->end(), data, data + size);
    return size;
}

// A GIF of the frames given; frames after the first are smaller and offset, and every frame
// has a control block with a transparent index and a delay.
SeedBytes Gif(int frames, bool interlaced)
{
    SeedBytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, GifWrite, &error);
    if (gif == nullptr) Fail("cannot start a GIF");
    EGifSetGifVersion(gif, true); // the control blocks are a GIF89a extension
    GifColorType colours[8];
    for (int i = 0; i < 8; ++i)
        colours[i] = {static_cast<GifByteType>(i * 32), static_cast<GifByteType>(255 - i * 32),
                      static_cast<GifByteType>(i * 8)};
    ColorMapObject* map = GifMakeMapObject(8, colours);
    EGifPutScreenDesc(gif, Width, Height, 3, 0, map);
    for (int f = 0; f < frames; ++f)
    {
        GraphicsControlBlock control = {DISPOSE_BACKGROUND, false, 10, 2};
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
        const int left = f, top = f, w = Width - f, h = Height - f;
        EGifPutImageDesc(gif, left, top, w, h, interlaced, nullptr);
        std::vector<GifPixelType> line(static_cast<size_t>(w));
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
                line[static_cast<size_t>(x)] = static_cast<GifPixelType>((x + y + f) % 8);
            EGifPutLine(gif, line.data(), w);
        }
    }
    if (EGifCloseFile(gif, &error) != GIF_OK) Fail("cannot write a GIF");
    GifFreeMapObject(map);
    return out;
}
} // namespace

SeedList Seeds_Images()
{
    SeedList seeds;
    struct Kind
    {
        const char* name;
        int type;
        std::vector<int> depths;
    };
    const Kind kinds[] = {
        {"grey", PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}},   {"rgb", PNG_COLOR_TYPE_RGB, {8, 16}},
        {"palette", PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}}, {"greyalpha", PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
        {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}},
    };
    for (const Kind& k : kinds)
        for (int depth : k.depths)
            seeds.push_back({std::string(k.name) + "-" + std::to_string(depth) + ".png",
                             Png(k.type, depth, false, false)});
    seeds.push_back({"rgba-8-interlaced.png", Png(PNG_COLOR_TYPE_RGB_ALPHA, 8, true, false)});
    seeds.push_back({"palette-4-trns.png", Png(PNG_COLOR_TYPE_PALETTE, 4, false, true)});
    seeds.push_back({"rgb-8-trns.png", Png(PNG_COLOR_TYPE_RGB, 8, false, true)});
    seeds.push_back({"colour.jpg", Jpeg(true, false)});
    seeds.push_back({"grey.jpg", Jpeg(false, false)});
    seeds.push_back({"progressive.jpg", Jpeg(true, true)});
    seeds.push_back({"still.gif", Gif(1, false)});
    seeds.push_back({"frames.gif", Gif(2, true)});
    return seeds;
}
