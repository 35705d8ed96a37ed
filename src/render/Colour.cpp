/*
 * Converts colours between script words, vertex words and byte triples in RGB or HSV form, and
 * blends two of them. A script colour reaches HSV through Colour_ToHSVTriple and Colour_RGBToHSV,
 * and returns through Colour_HSVToRGB and Colour_FromRGBTriple. The HSV work is done on floats
 * from 0 to 1, which ByteOf turns back into bytes. Hue is squeezed into one byte, so a round trip
 * can shift a colour slightly.
 */
#include "render/Colour.h"

#include <cmath>

namespace
{
int ByteOf(float x)
{
    float s = x * 255.0f + 0.5f;
    // Written as a negated test so that NaN also lands here instead of reaching the integer cast.
    if (!(s >= 0.0f)) return 0;
    if (s >= 255.0f) return 255;
    return static_cast<int>(s);
}
} // namespace

uint32_t Colour_AlphaByte(double alpha)
{
    if (!(alpha > 0.0)) return 0;
    if (alpha >= 1.0) return 255;
    // Truncates: 0.5 gives 127.5 and so 127, where Colour_AlphaByteRounded gives 128.
    return static_cast<uint32_t>(alpha * 255.0);
}

uint32_t Colour_AlphaByteRounded(float alpha)
{
    float a = alpha * 255.0f;
    if (!(a > 0.0f)) return 0;
    if (a >= 255.0f) return 255;
    return static_cast<uint32_t>(std::lround(a));
}

uint32_t Colour_ToARGB(uint32_t colour, float alpha)
{
    float a = alpha * 255.0f;
    // NaN fails the first comparison and becomes 0. Script red 0x0000FF at alpha 0.5 gives
    // 0x7FFF0000.
    uint32_t A = !(a > 0.0f) ? 0 : a > 255.0f ? 255 : static_cast<uint32_t>(a);
    return (A << 24) | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}

void ColourTriple_SetRGB(ColourTriple* t, int red, int green, int blue)
{
    // The casts keep the low 8 bits and do not clamp, so 256 is stored as 0.
    t->b[2] = static_cast<uint8_t>(red);
    t->b[1] = static_cast<uint8_t>(green);
    t->b[0] = static_cast<uint8_t>(blue);
}

void HSVTriple_Set(ColourTriple* t, int hue, int saturation, int value)
{
    t->b[0] = static_cast<uint8_t>(hue);
    t->b[1] = static_cast<uint8_t>(saturation);
    t->b[2] = static_cast<uint8_t>(value);
}

uint32_t Colour_FromRGBTriple(const ColourTriple& t)
{
    // Blue sits in byte 0 and moves to the top, giving the script order 0xBBGGRR.
    return (static_cast<uint32_t>(t.b[0]) << 16) | (static_cast<uint32_t>(t.b[1]) << 8) | t.b[2];
}

ColourTriple Colour_ToHSVTriple(uint32_t colour)
{
    ColourTriple rgb;
    ColourTriple_SetRGB(&rgb, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    return Colour_RGBToHSV(rgb);
}

ColourTriple Colour_RGBToHSV(const ColourTriple& rgb)
{
    float r = static_cast<float>(rgb.b[2] / 255.0), g = static_cast<float>(rgb.b[1] / 255.0),
          b = static_cast<float>(rgb.b[0] / 255.0);
    float mn = std::fmin(r, std::fmin(g, b)), mx = std::fmax(r, std::fmax(g, b));
    float delta = mx - mn;
    float s = 0, h = 0;
    // Black has no saturation and grey no hue; both tests avoid a division by zero and leave the
    // values at 0.
    if (mx != 0.0f)
    {
        s = delta / mx;
        if (s != 0.0f)
        {
            // Exact comparison works because mx is a copy of one of the three. The largest channel
            // picks a 120-degree sector: pure green gives 120, stored as byte 85.
            if (r == mx)
                h = (g - b) * 60.0f / delta;
            else if (g == mx)
                h = (b - r) * 60.0f / delta + 120.0f;
            else
                h = (r - g) * 60.0f / delta + 240.0f;
            // Reds leaning to blue come out negative: red 255 with blue 128 gives about -30.1,
            // which becomes 329.9.
            if (h < 0.0f) h += 360.0f;
        }
    }
    ColourTriple out;
    float hb = h * 255.0f / 360.0f + 0.5f;
    HSVTriple_Set(&out, hb >= 255.0f ? 255 : hb < 0.0f ? 0 : static_cast<int>(hb), ByteOf(s), ByteOf(mx));
    return out;
}

ColourTriple Colour_HSVToRGB(const ColourTriple& hsv)
{
    float h = static_cast<float>(hsv.b[0] * 360.0 / 255.0);
    float s = static_cast<float>(hsv.b[1] / 255.0), v = static_cast<float>(hsv.b[2] / 255.0);
    float r, g, b;
    if (s == 0.0f)
        r = g = b = v;
    else
    {
        // Hue byte 255 means 360 degrees, the same as 0. Left alone it would make sector 6 and
        // fall to the default case, turning full red into magenta.
        if (h == 360.0f) h = 0.0f;
        h = h / 60.0f;
        int i = static_cast<int>(h);
        float f = h - static_cast<float>(i);
        // Within a sector one channel is at v, one at the floor p, and the third falls (q) or
        // rises (t) with f.
        float p = (1.0f - s) * v, q = (1.0f - f * s) * v, t = (1.0f - (1.0f - f) * s) * v;
        switch (i)
        {
        case 0:
            r = v, g = t, b = p;
            break;
        case 1:
            r = q, g = v, b = p;
            break;
        case 2:
            r = p, g = v, b = t;
            break;
        case 3:
            r = p, g = q, b = v;
            break;
        case 4:
            r = t, g = p, b = v;
            break;
        default:
            r = v, g = p, b = q;
            break;
        }
    }
    ColourTriple out;
    ColourTriple_SetRGB(&out, ByteOf(r), ByteOf(g), ByteOf(b));
    return out;
}

uint32_t Colour_FromHSVTriple(const ColourTriple& hsv)
{
    return Colour_FromRGBTriple(Colour_HSVToRGB(hsv));
}

uint32_t Colour_Merge(uint32_t a, uint32_t b, float amount)
{
    float k = 1.0f - amount;
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        double mix =
            static_cast<double>((a >> shift) & 0xFF) * k + static_cast<double>((b >> shift) & 0xFF) * amount;
        // An exact half goes to the even number: 0 and 255 at 0.5 give 127.5, so 128, while 0 and
        // 1 give 0.
        long long n = std::llrint(mix); // halves to even under the default rounding mode
        // The mask keeps an out-of-range mix from touching the next channel: 0 and 200 at amount 2
        // give 400, stored as 144.
        out |= (static_cast<uint32_t>(n) & 0xFF) << shift;
    }
    return out;
}
