/*
 * Turns JPEG, GIF and PNG bytes held in memory into blocks of 0xAARRGGBB words, and turns pixels
 * back into PNG files. Image_Decode picks a decoder by the leading bytes, while PNG_Decode keeps
 * its result in one shared slot until PNG_Release. GIF and PNG input is read through a cursor that
 * the library's callback moves forward. Errors in libjpeg and libpng jump back to a setjmp point
 * in the running function, which frees what was allocated and reports failure. PNG output is
 * gathered in a vector and goes to disk only once complete.
 */
#include "render/ImageCodec.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "data/file/FilePaths.h"
#include "data/file/LoadSave.h"
#include "host/HostFiles.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>

namespace
{
// Pixels are never made larger than this many per image: a header may claim any size.
constexpr uint64_t MAX_IMAGE_PIXELS = 16384ull * 16384ull;

// At 4 bytes a pixel the limit of 16384 by 16384 comes to 1073741824 bytes; callers check against
// it first. GIF_Decode skips pixels that have no colour and relies on the block starting out
// zeroed.
uint32_t* NewPixels(int width, int height)
{
    return static_cast<uint32_t*>(MemoryManager::Alloc(
        static_cast<size_t>(width) * static_cast<size_t>(height) * 4, __FILE__, __LINE__, true));
}

// --- JPEG ------------------------------------------------------------------------------------------
struct JpegError
{
    // Must stay the first member: JpegErrorExit turns the library's pointer to it back into a
    // pointer to the whole JpegError.
    jpeg_error_mgr manager;
    jmp_buf recovery;
};

// The library's fatal errors come back here instead of ending the process.
void JpegErrorExit(j_common_ptr info)
{
    JpegError* e = reinterpret_cast<JpegError*>(info->err);
    // libjpeg does not expect error_exit to return, so control leaves by the jump and setjmp in
    // JPEG_Decode yields 1.
    std::longjmp(e->recovery, 1);
}
void JpegQuiet(j_common_ptr) {}

// --- GIF -------------------------------------------------------------------------------------------
struct ByteCursor
{
    const uint8_t* data;
    uint32_t size;
    // Offset of the next unread byte. It never passes size, so size - at cannot wrap round.
    uint32_t at;
};

// Returns how many bytes it copied. With 3 left and 10 wanted that is 3, and giflib takes a short
// read as an error.
int GifRead(GifFileType* gif, GifByteType* out, int length)
{
    ByteCursor* c = static_cast<ByteCursor*>(gif->UserData);
    if (length <= 0) return 0;
    uint32_t left = c->size - c->at;
    uint32_t n = static_cast<uint32_t>(length) < left ? static_cast<uint32_t>(length) : left;
    std::memcpy(out, c->data + c->at, n);
    c->at += n;
    return static_cast<int>(n);
}

// --- PNG -------------------------------------------------------------------------------------------
struct PngSlot
{
    bool full = false;
    uint32_t* pixels = nullptr;
    int width = 0, height = 0;
};
// Shared by PNG_Decode and PNG_Release; pixels is non-null exactly while full is true.
PngSlot Slot;

void PngRead(png_structp png, png_bytep out, png_size_t length)
{
    ByteCursor* c = static_cast<ByteCursor*>(png_get_io_ptr(png));
    // libpng has no short reads: the callback must fill the whole request or raise an error.
    // png_error does not return, so the copy runs only when enough bytes remain.
    if (length > c->size - c->at) png_error(png, "read past the end of the image");
    std::memcpy(out, c->data + c->at, length);
    c->at += static_cast<uint32_t>(length);
}

void PngWarning(png_structp, png_const_charp) {}
// Serves both the reader and the writer. It must not return, so it jumps to the setjmp point of
// this png; the message text is dropped.
void PngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Reads the image as 8-bit B, G, R, A rows into a new block; null on any error.
uint32_t* ReadPNG(const uint8_t* data, uint32_t size, int* width, int* height)
{
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0)
    {
        DebugConsole->Output("Not a PNG");
        return nullptr;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (png == nullptr) return nullptr;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    // Starts past the signature just checked; png_set_sig_bytes below tells libpng that the same 8
    // bytes are gone.
    ByteCursor cursor = {data, size, 8};
    // Both pointers change after setjmp, and a plain local could lose its new value in the jump.
    // volatile keeps them readable for the cleanup.
    uint32_t* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png)))
    {
        MemoryManager::Free(pixels);
        MemoryManager::Free(rows);
        png_destroy_read_struct(&png, &info, nullptr);
        DebugConsole->Output("ReadPNG :: a PNG error occured\n");
        return nullptr;
    }
    png_set_read_fn(png, &cursor, PngRead);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    png_uint_32 w = 0, h = 0;
    int depth = 0, type = 0;
    png_get_IHDR(png, info, &w, &h, &depth, &type, nullptr, nullptr, nullptr);
    // The product is taken in 64 bits because two 32-bit sides could overflow. The error raised
    // here lands in the setjmp branch above.
    if (w == 0 || h == 0 || static_cast<uint64_t>(w) * h > MAX_IMAGE_PIXELS)
        png_error(png, "image too large");
    // Every layout becomes 8-bit B, G, R, A: palettes and low grey depths expanded,
    // transparency turned into alpha, 16-bit samples stripped, grey made RGB.
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (depth == 16) png_set_strip_16(png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // The filler supplies the fourth byte only where neither the colour type nor a tRNS chunk
    // gives alpha, so opaque pixels get 0xFF.
    if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row pointers below are w * 4 bytes apart, so a wider row would run into the next one
    // and, at the last, past the block. A 100-pixel row must report 400.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(w) * 4) png_error(png, "unexpected row layout");
    pixels = NewPixels(static_cast<int>(w), static_cast<int>(h));
    rows = static_cast<png_bytep*>(MemoryManager::Alloc(sizeof(png_bytep) * h, __FILE__, __LINE__, false));
    for (png_uint_32 y = 0; y < h; ++y)
        rows[y] = reinterpret_cast<png_bytep>(pixels + static_cast<size_t>(y) * w);
    png_read_image(png, rows);
    // Only the pointer table goes; the pixel block passes to the caller.
    MemoryManager::Free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return pixels;
}
} // namespace

uint32_t* JPEG_Decode(const uint8_t* data, uint32_t size, int* width, int* height)
{
    if (data == nullptr || size == 0) return nullptr;
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.output_message = JpegQuiet;
    uint32_t* volatile pixels = nullptr;
    uint8_t* volatile line = nullptr;
    if (setjmp(error.recovery))
    {
        // A damaged image fails the decode; the runner goes on.
        MemoryManager::Free(pixels);
        MemoryManager::Free(line);
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    int status;
    // With FALSE the library reports a stream holding only tables instead of raising an error, and
    // the loop reads on to the next header.
    while ((status = jpeg_read_header(&info, FALSE)) == JPEG_HEADER_TABLES_ONLY)
    {
    }
    if (status != JPEG_HEADER_OK)
    {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    // Grey images come out grey, not transparent black.
    if (info.jpeg_color_space == JCS_GRAYSCALE) info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    int w = static_cast<int>(info.output_width), h = static_cast<int>(info.output_height);
    int comps = info.output_components;
    if (w <= 0 || h <= 0 || static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > MAX_IMAGE_PIXELS)
    {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    line = static_cast<uint8_t*>(
        MemoryManager::Alloc(static_cast<size_t>(w) * comps, __FILE__, __LINE__, false));
    pixels = NewPixels(w, h);
    while (info.output_scanline < info.output_height)
    {
        // Taken before the read, which advances output_scanline.
        uint32_t y = info.output_scanline;
        JSAMPROW row = line;
        if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
        uint32_t* out = pixels + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x)
        {
            // Each pixel takes comps bytes. With three, the values 0x10, 0x20, 0x30 become
            // 0xFF102030.
            const uint8_t* c = line + static_cast<size_t>(x) * comps;
            if (comps == 3)
                out[x] = 0xFF000000u | (uint32_t(c[0]) << 16) | (uint32_t(c[1]) << 8) | c[2];
            else if (comps == 4)
                out[x] = (uint32_t(c[3]) << 24) | (uint32_t(c[0]) << 16) | (uint32_t(c[1]) << 8) | c[2];
        }
    }
    // Finishing with rows still unread is an error to libjpeg, so leaving the loop early ends in
    // the setjmp branch and returns null.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    MemoryManager::Free(line);
    *width = w;
    *height = h;
    return pixels;
}

uint32_t* GIF_Decode(const uint8_t* data, uint32_t size, int* width, int* height)
{
    if (data == nullptr || size == 0) return nullptr;
    ByteCursor cursor = {data, size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&cursor, GifRead, &error);
    if (gif == nullptr) return nullptr;
    // Slurping reads every frame, so an error in a later one fails the decode although only the
    // first is used.
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1)
    {
        DGifCloseFile(gif, &error);
        return nullptr;
    }
    const SavedImage& image = gif->SavedImages[0];
    // The first frame is sized by its own image descriptor and coloured by its own map
    // when it has one.
    int w = image.ImageDesc.Width, h = image.ImageDesc.Height;
    const ColorMapObject* map =
        image.ImageDesc.ColorMap != nullptr ? image.ImageDesc.ColorMap : gif->SColorMap;
    if (w <= 0 || h <= 0 || map == nullptr || image.RasterBits == nullptr ||
        static_cast<uint64_t>(w) * static_cast<uint64_t>(h) > MAX_IMAGE_PIXELS)
    {
        DGifCloseFile(gif, &error);
        return nullptr;
    }
    // Outside the 0 to 255 range of an index, so nothing matches until a control block sets it.
    int transparent = -1;
    for (int i = 0; i < image.ExtensionBlockCount; ++i)
    {
        const ExtensionBlock& b = image.ExtensionBlocks[i];
        // 0xF9 marks a graphic control block: bit 0 of its first byte says that a transparent
        // index is given, and the fourth byte is that index. If several blocks give one, the last
        // wins.
        if (b.Function == 0xF9 && b.ByteCount == 4 && (b.Bytes[0] & 1)) transparent = b.Bytes[3];
    }
    uint32_t* pixels = NewPixels(w, h);
    size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    for (size_t i = 0; i < n; ++i)
    {
        int index = image.RasterBits[i];
        if (index >= map->ColorCount) continue; // no such colour: left transparent black
        const GifColorType& c = map->Colors[index];
        uint32_t rgb = (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
        // A transparent pixel keeps its colour and loses only its alpha: pure red gives 0x00FF0000
        // there and 0xFFFF0000 elsewhere.
        pixels[i] = index == transparent ? rgb : 0xFF000000u | rgb;
    }
    // image and map point into memory owned by gif, so closing waits until the pixels are copied.
    DGifCloseFile(gif, &error);
    *width = w;
    *height = h;
    return pixels;
}

uint32_t* PNG_Decode(const uint8_t* data, uint32_t size, int* width, int* height, bool)
{
    // The new data is not looked at while the slot is full; PNG_Release has to come before another
    // image can be decoded.
    if (Slot.full)
    {
        *width = Slot.width;
        *height = Slot.height;
        return Slot.pixels;
    }
    int w = -1, h = -1;
    uint32_t* pixels = data != nullptr ? ReadPNG(data, size, &w, &h) : nullptr;
    if (pixels == nullptr)
    {
        *width = -1;
        *height = -1;
        return nullptr;
    }
    Slot.full = true;
    Slot.pixels = pixels;
    Slot.width = w;
    Slot.height = h;
    *width = w;
    *height = h;
    return pixels;
}

// Pointers that PNG_Decode returned for this image become invalid here. Resetting the slot drops
// the stale pointer and lets the next decode run.
void PNG_Release()
{
    MemoryManager::Free(Slot.pixels);
    Slot = PngSlot();
}

// Width and height are written only on success. A PNG goes to ReadPNG rather than PNG_Decode, so
// the caller owns the block and the shared slot stays untouched.
uint32_t* Image_Decode(const uint8_t* data, uint32_t size, int* width, int* height)
{
    if (data == nullptr) return nullptr;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return JPEG_Decode(data, size, width, height);
    if (size >= 4 && std::memcmp(data, "GIF8", 4) == 0) return GIF_Decode(data, size, width, height);
    if (size >= 4 && data[0] == 0x89 && std::memcmp(data + 1, "PNG", 3) == 0)
        return ReadPNG(data, size, width, height);
    return nullptr;
}

namespace
{
void PngWriteToVector(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void PngFlushNothing(png_structp) {}
} // namespace

// The picture is made in memory and the file written in one go, to a fresh file renamed over
// the target: a failed or interrupted write never leaves a truncated picture behind, nor
// spoils an older one of that name.
bool PNG_WriteFile(const char* path, const uint8_t* pixels, int width, int height)
{
    if (path == nullptr || pixels == nullptr || width < 1 || height < 1) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (png == nullptr)
    {
        DebugConsole->Output("[write_png_file] png_create_write_struct failed\n");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr)
    {
        DebugConsole->Output("[write_png_file] png_create_info_struct failed\n");
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Made before setjmp, so a jump back does not skip its destructor.
    std::vector<uint8_t> bytes;
    png_bytep* volatile rows = nullptr;
    // Names the step under way for the error branch; volatile because it changes after setjmp.
    const char* volatile stage = "[write_png_file] Error during init_io\n";
    if (setjmp(png_jmpbuf(png)))
    {
        DebugConsole->Output("%s", stage);
        MemoryManager::Free(rows);
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &bytes, PngWriteToVector, PngFlushNothing);
    stage = "[write_png_file] Error during writing header\n";
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    stage = "[write_png_file] Error during writing bytes";
    rows = static_cast<png_bytep*>(
        MemoryManager::Alloc(sizeof(png_bytep) * static_cast<size_t>(height), __FILE__, __LINE__, false));
    for (int y = 0; y < height; ++y)
        rows[y] = const_cast<png_bytep>(pixels + static_cast<size_t>(y) * static_cast<size_t>(width) * 4);
    png_write_image(png, rows);
    stage = "[write_png_file] Error during end of write";
    png_write_end(png, nullptr);
    MemoryManager::Free(rows);
    png_destroy_write_struct(&png, &info);
    return HostFile_WriteAtomic(path, bytes.data(), bytes.size());
}

bool write_png_file(const char* name, const uint8_t* pixels, int width, int height)
{
    char path[2048];
    if (!LoadSave_GetSavePath(path, sizeof path, name)) return false;
    CreateDirectoriesForFile(path);
    return PNG_WriteFile(path, pixels, width, height);
}

// Fills the alpha byte and leaves the colour as it is: 0x00123456 becomes 0xFF123456.
void Bitmap_SetOpaque(uint32_t* pixels, int width, int height)
{
    size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < n; ++i)
        pixels[i] |= 0xFF000000u;
}

// Turns decoded B, G, R, A bytes into the R, G, B, A order that PNG_WriteFile takes; a second run
// undoes it. 0x11223344 becomes 0x11443322, alpha and green staying put.
void Bitmap_SwapRedBlue(uint32_t* pixels, int width, int height)
{
    size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < n; ++i)
    {
        uint32_t p = pixels[i];
        pixels[i] = (p & 0xFF00FF00u) | ((p & 0xFF) << 16) | ((p >> 16) & 0xFF);
    }
}
