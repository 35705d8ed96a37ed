// Makes the program's table of stored images at build time and writes it out as a source
// file: 17 DDS files with DXT5 compression. Images 1 to 14 are the particle shapes (pixel,
// disc, square, line, star, circle, ring, sphere, flare, spark, explosion, cloud, smoke,
// snow), image 15 the debug overlay's font (the built-in font's coverage), images 0 and 16
// plain opaque squares. Every picture is white; the shapes live in the alpha.
// Usage: make_embedded_images <output .cpp>
#include "assets/FontDebug.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <vector>

namespace
{
constexpr int SHAPE_SIZE = 64;
constexpr int IMAGE_COUNT = 17;

struct Image
{
    int width, height;
    std::vector<uint32_t> pixels; // 0xAARRGGBB
};

// Coverage of a shape given as a test on the point (u, v), both -1 .. 1 across the image,
// sampled 4 x 4 times per pixel so edges come out smooth.
using Shape = std::function<double(double u, double v)>;

Image Render(const Shape& shape)
{
    Image image{SHAPE_SIZE, SHAPE_SIZE, std::vector<uint32_t>(SHAPE_SIZE * SHAPE_SIZE)};
    for (int y = 0; y < SHAPE_SIZE; ++y)
        for (int x = 0; x < SHAPE_SIZE; ++x)
        {
            double sum = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                {
                    const double u = (x + (sx + 0.5) / 4) / SHAPE_SIZE * 2 - 1;
                    const double v = (y + (sy + 0.5) / 4) / SHAPE_SIZE * 2 - 1;
                    sum += std::clamp(shape(u, v), 0.0, 1.0);
                }
            const auto alpha = static_cast<uint32_t>(std::lround(sum / 16 * 255));
            image.pixels[static_cast<size_t>(y) * SHAPE_SIZE + x] = alpha << 24 | 0xFFFFFFu;
        }
    return image;
}

// A repeatable value noise in 0 .. 1 (no outside randomness: the build gives the same bytes).
double Noise(double u, double v, double scale)
{
    auto hash = [](int x, int y)
    {
        uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
        h = (h ^ (h >> 13)) * 1274126177u;
        return ((h ^ (h >> 16)) & 0xFFFF) / 65535.0;
    };
    const double x = (u + 1) * scale, y = (v + 1) * scale;
    const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    const double fx = x - ix, fy = y - iy;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double top = hash(ix, iy) + (hash(ix + 1, iy) - hash(ix, iy)) * sx;
    const double bottom = hash(ix, iy + 1) + (hash(ix + 1, iy + 1) - hash(ix, iy + 1)) * sx;
    return top + (bottom - top) * sy;
}

double Radius(double u, double v)
{
    return std::sqrt(u * u + v * v);
}

// Distance from (u, v) to the segment from the centre along angle a, length l.
double RayDistance(double u, double v, double a, double l)
{
    const double dx = std::cos(a), dy = std::sin(a);
    const double t = std::clamp(u * dx + v * dy, 0.0, l);
    return std::hypot(u - t * dx, v - t * dy);
}

bool InStar(double u, double v, int points, double outer, double inner)
{
    const double r = Radius(u, v);
    if (r == 0) return true;
    double a = std::atan2(u, -v); // 0 points up
    const double sector = 2 * std::numbers::pi / points;
    a = std::fmod(a + 2 * std::numbers::pi, sector) / sector; // 0 .. 1 within a point
    const double t = std::abs(a - 0.5) * 2;                   // 1 at a tip, 0 between
    // The edge runs straight from tip to notch, close enough to a polygon at this size.
    return r <= inner + (outer - inner) * t;
}

std::vector<Image> MakeImages()
{
    const double pi = std::numbers::pi;
    std::vector<Shape> shapes = {
        [](double, double) { return 1.0; },                                  // 0 square, unused
        [](double, double) { return 1.0; },                                  // 1 pixel
        [](double u, double v) { return Radius(u, v) <= 0.94 ? 1.0 : 0.0; }, // 2 disc
        [](double u, double v) { return std::max(std::abs(u), std::abs(v)) <= 0.88 ? 1.0 : 0.0; }, // 3 square
        [](double u, double v) { return std::abs(v) <= 0.1 ? 1 - std::abs(u) * std::abs(u) : 0.0; }, // 4 line
        [](double u, double v) { return InStar(u, v, 5, 0.95, 0.4) ? 1.0 : 0.0; },                   // 5 star
        [](double u, double v) { return std::abs(Radius(u, v) - 0.85) <= 0.07 ? 1.0 : 0.0; }, // 6 circle
        [](double u, double v) {                                                              // 7 ring
            const double d = (Radius(u, v) - 0.7) / 0.18;
            return std::exp(-d * d);
        },
        [](double u, double v) { return 1 - Radius(u, v); }, // 8 sphere
        [pi](double u, double v) {                           // 9 flare
            double glow = std::max(0.0, 1 - Radius(u, v) / 0.5);
            for (int k = 0; k < 4; ++k)
                glow = std::max(glow, (1 - Radius(u, v)) *
                                          std::max(0.0, 1 - RayDistance(u, v, k * pi / 2, 1) / 0.06));
            return glow;
        },
        [pi](double u, double v) { // 10 spark
            double s = 0;
            for (int k = 0; k < 8; ++k)
            {
                const double len = k % 2 == 0 ? 0.95 : 0.55;
                s = std::max(s, (1 - Radius(u, v) / len) *
                                    (RayDistance(u, v, k * pi / 4, len) <= 0.04 ? 1.0 : 0.0));
            }
            return s;
        },
        [](double u, double v) { // 11 explosion
            const double edge = 0.65 + 0.3 * Noise(u, v, 3);
            return Radius(u, v) <= edge ? 0.6 + 0.4 * Noise(u, v, 6) : 0.0;
        },
        [](double u, double v) { // 12 cloud
            const double body = std::max(0.0, 1 - Radius(u * 0.9, v * 1.3));
            return body * (0.5 + 0.8 * Noise(u, v, 4));
        },
        [](double u, double v)
        { return std::max(0.0, 1 - Radius(u, v)) * 0.7 * (0.4 + 0.6 * Noise(u, v, 5)); }, // 13 smoke
        [pi](double u, double v) {                                                        // 14 snow
            double s = 0;
            for (int k = 0; k < 6; ++k)
                s = std::max(s, RayDistance(u, v, k * pi / 3, 0.9) <= 0.07 ? 1.0 : 0.0);
            return s;
        },
    };
    std::vector<Image> images;
    for (const Shape& s : shapes)
        images.push_back(Render(s));
    Image font{DEBUG_FONT_WIDTH, DEBUG_FONT_HEIGHT,
               std::vector<uint32_t>(DEBUG_FONT_WIDTH * DEBUG_FONT_HEIGHT)};
    for (size_t i = 0; i < font.pixels.size(); ++i)
        font.pixels[i] = uint32_t(DebugFontAlpha[i]) << 24 | 0xFFFFFFu;
    images.push_back(font);
    images.push_back(Render(shapes[0]));
    return images;
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint16_t To565(uint32_t c)
{
    return static_cast<uint16_t>(((c >> 19) & 0x1F) << 11 | ((c >> 10) & 0x3F) << 5 | ((c >> 3) & 0x1F));
}

uint32_t From565(uint16_t c)
{
    const uint32_t r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

int ColourDistance(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int shift : {0, 8, 16})
    {
        const int x = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        d += x * x;
    }
    return d;
}

// One 4 x 4 block: the alpha block (two end values and 3-bit indices into the eight-value
// ramp), then the colour block (two 5:6:5 end colours and 2-bit indices, four-colour ramp).
void EncodeBlock(const uint32_t block[16], std::vector<uint8_t>& out)
{
    int aMax = 0, aMin = 255;
    for (int i = 0; i < 16; ++i)
    {
        const int a = static_cast<int>(block[i] >> 24);
        aMax = std::max(aMax, a);
        aMin = std::min(aMin, a);
    }
    int ramp[8] = {aMax, aMin};
    for (int i = 2; i < 8; ++i)
        ramp[i] = ((8 - i) * aMax + (i - 1) * aMin) / 7;
    uint64_t alphaBits = 0;
    for (int i = 0; i < 16 && aMax != aMin; ++i)
    {
        const int a = static_cast<int>(block[i] >> 24);
        int best = 0;
        for (int k = 1; k < 8; ++k)
            if (std::abs(ramp[k] - a) < std::abs(ramp[best] - a)) best = k;
        alphaBits |= static_cast<uint64_t>(best) << (3 * i);
    }
    out.push_back(static_cast<uint8_t>(aMax));
    out.push_back(static_cast<uint8_t>(aMin));
    for (int i = 0; i < 6; ++i)
        out.push_back(static_cast<uint8_t>(alphaBits >> (8 * i)));

    // End colours: the brightest and the darkest of the block.
    auto luma = [](uint32_t c) { return ((c >> 16) & 0xFF) * 3 + ((c >> 8) & 0xFF) * 6 + (c & 0xFF); };
    uint32_t hi = block[0], lo = block[0];
    for (int i = 1; i < 16; ++i)
    {
        if (luma(block[i]) > luma(hi)) hi = block[i];
        if (luma(block[i]) < luma(lo)) lo = block[i];
    }
    uint16_t c0 = To565(hi), c1 = To565(lo);
    if (c0 < c1) std::swap(c0, c1);
    const uint32_t e0 = From565(c0), e1 = From565(c1);
    auto mix = [](uint32_t a, uint32_t b, int wa)
    {
        uint32_t out = 0;
        for (int shift : {0, 8, 16})
            out |= ((((a >> shift) & 0xFF) * wa + ((b >> shift) & 0xFF) * (3 - wa)) / 3) << shift;
        return out;
    };
    const uint32_t palette[4] = {e0, e1, mix(e0, e1, 2), mix(e0, e1, 1)};
    uint32_t colourBits = 0;
    for (int i = 0; i < 16 && c0 != c1; ++i)
    {
        int best = 0;
        for (int k = 1; k < 4; ++k)
            if (ColourDistance(palette[k], block[i]) < ColourDistance(palette[best], block[i])) best = k;
        colourBits |= static_cast<uint32_t>(best) << (2 * i);
    }
    out.push_back(static_cast<uint8_t>(c0));
    out.push_back(static_cast<uint8_t>(c0 >> 8));
    out.push_back(static_cast<uint8_t>(c1));
    out.push_back(static_cast<uint8_t>(c1 >> 8));
    Put32(out, colourBits);
}

// A DDS file: the magic, the 124-byte header with a four-character-code pixel format, then
// the blocks, rows of blocks top first.
std::vector<uint8_t> EncodeDDS(const Image& image)
{
    const int bw = (image.width + 3) / 4, bh = (image.height + 3) / 4;
    std::vector<uint8_t> out;
    Put32(out, 0x20534444u); // "DDS "
    Put32(out, 124);
    Put32(out, 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000); // caps, height, width, pixel format, linear size
    Put32(out, static_cast<uint32_t>(image.height));
    Put32(out, static_cast<uint32_t>(image.width));
    Put32(out, static_cast<uint32_t>(bw * bh * 16));
    Put32(out, 0); // depth
    Put32(out, 0); // mip levels
    for (int i = 0; i < 11; ++i)
        Put32(out, 0);
    Put32(out, 32);          // pixel format size
    Put32(out, 0x4);         // four-character code
    Put32(out, 0x35545844u); // "DXT5"
    for (int i = 0; i < 5; ++i)
        Put32(out, 0);
    Put32(out, 0x1000); // texture
    for (int i = 0; i < 4; ++i)
        Put32(out, 0);
    for (int by = 0; by < bh; ++by)
        for (int bx = 0; bx < bw; ++bx)
        {
            uint32_t block[16];
            for (int i = 0; i < 16; ++i)
            {
                const int x = std::min(bx * 4 + i % 4, image.width - 1),
                          y = std::min(by * 4 + i / 4, image.height - 1);
                block[i] = image.pixels[static_cast<size_t>(y) * image.width + x];
            }
            EncodeBlock(block, out);
        }
    return out;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_embedded_images <output>\n");
        return 2;
    }
    const std::vector<Image> images = MakeImages();
    if (images.size() != IMAGE_COUNT) return 1;
    // The table: the count, a {size, offset} pair per image, then the files back to back.
    std::vector<uint8_t> table;
    Put32(table, IMAGE_COUNT);
    std::vector<std::vector<uint8_t>> files;
    for (const Image& image : images)
        files.push_back(EncodeDDS(image));
    uint32_t offset = 4 + 8 * IMAGE_COUNT;
    for (const auto& f : files)
    {
        Put32(table, static_cast<uint32_t>(f.size()));
        Put32(table, offset);
        offset += static_cast<uint32_t>(f.size());
    }
    for (const auto& f : files)
        table.insert(table.end(), f.begin(), f.end());

    FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) return 1;
    std::fprintf(
        out, "// Generated by make_embedded_images; do not edit.\n#include \"render/EmbeddedImage.h\"\n\n");
    std::fprintf(out, "alignas(4) const uint8_t EmbeddedImageData[] = {\n");
    for (size_t i = 0; i < table.size(); ++i)
        std::fprintf(out, "%d,%s", table[i], i % 32 == 31 ? "\n" : "");
    std::fprintf(out, "};\nconst uint32_t EmbeddedImageDataSize = sizeof(EmbeddedImageData);\n");
    return std::fclose(out) == 0 ? 0 : 1;
}
