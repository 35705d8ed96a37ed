// Collision masks: building them from frame alpha or as shapes, and the pixel tests
// that map room pixels into a frame through position, scale and rotation.
//
// The tests run for every candidate of a collision search, so they allocate nothing:
// the trigonometry is done once per test and every pixel is a table lookup.
#include "assets/Sprite.h"
#include "runtime/Profiler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
// Pi rounded to single precision, the same value the drawing code converts angles with, so a mask
// is turned by the angle its sprite is drawn at.
constexpr double PI_SINGLE = 3.1415927410125732;
// In degrees; smaller angles count as no rotation in Unrotated.
constexpr double ANGLE_EPSILON = double(0.0001f);

// Maps room pixels into one sprite's frame for one placement.
struct FrameMapping
{
    const CSprite* sprite;
    const SpriteMask* mask; // null: every frame pixel is solid
    // The room position where the sprite's origin lies.
    int x, y;
    float xscale, yscale;
    float s = 0, c = 1;

    // The sprite must not be null and must outlive the mapping, which keeps plain pointers to it
    // and its mask. Sine and cosine are taken once here for all the pixels of a test.
    FrameMapping(const CSprite* spr, int frame, int px, int py, float sx, float sy, float angle)
        : sprite(spr), mask(spr->MaskFor(frame)), x(px), y(py), xscale(sx), yscale(sy)
    {
        // The negated angle fits rows that run downwards, where positive angles turn
        // counterclockwise. At 90 degrees s is -1 and c about 0, so a room pixel 5 above the
        // origin (dx 0, dy -5) maps to the frame pixel 5 to the right of the origin.
        const float t = static_cast<float>(-double(angle) * PI_SINGLE / 180.0);
        s = std::sin(t);
        c = std::cos(t);
    }

    // Also turns away the -1 that Floor and Trunc return for unusable coordinates.
    bool Inside(int64_t fx, int64_t fy) const
    {
        return fx >= 0 && fx < sprite->width && fy >= 0 && fy < sprite->height;
    }
    // Mask byte at a frame pixel; 0 outside the frame.
    bool SolidAt(int64_t fx, int64_t fy) const
    {
        // Must come before the lookup, which has no bounds check of its own. It also limits a
        // sprite without a mask to its frame.
        if (!Inside(fx, fy)) return false;
        if (mask == nullptr) return true;
        // Rows lie one after another: in a 16 wide frame pixel (3, 2) is byte 2 * 16 + 3 = 35.
        // MaskFor only hands out masks of width * height bytes, so an inside pixel has a byte.
        return mask->bytes[static_cast<size_t>(fy) * static_cast<size_t>(sprite->width) +
                           static_cast<size_t>(fx)] != 0;
    }
    // For scale 1 without rotation, where whole numbers suffice and nothing is rounded. With x =
    // 100 and xOrigin 8, room column 103 is frame column 11. The sums are 64-bit so that far
    // positions do not overflow.
    bool SolidInteger(int64_t i, int64_t j) const
    {
        return SolidAt(int64_t(sprite->xOrigin) + (i - x), int64_t(sprite->yOrigin) + (j - y));
    }
    // The rotated mapping with floor, as the shape tests use it.
    bool SolidRotated(double i, double j) const
    {
        const double dx = i - x, dy = j - y;
        // Undoes the placement in reverse: rotate back about the room position, divide by the
        // scale, then add the origin. A scale of 0 gives an infinity or NaN, which Floor turns
        // into -1, so nothing is solid.
        const double fx = (dx * c + dy * s) / xscale + sprite->xOrigin;
        const double fy = (dy * c - dx * s) / yscale + sprite->yOrigin;
        return SolidAt(Floor(fx), Floor(fy));
    }
    // The pair test's mappings: reciprocal scales, truncated.
    bool SolidRotatedTruncated(int64_t i, int64_t j, float rx, float ry) const
    {
        // rx and ry are 1 / scale, worked out once by the caller so that the pixel loop only
        // multiplies.
        const double dx = double(i) - x, dy = double(j) - y;
        const double fx = (dx * c + dy * s) * rx + sprite->xOrigin;
        const double fy = (dy * c - dx * s) * ry + sprite->yOrigin;
        return SolidAt(Trunc(fx), Trunc(fy));
    }
    bool SolidScaledTruncated(int64_t i, int64_t j, float rx, float ry) const
    {
        const double fx = (double(i) - x) * rx + sprite->xOrigin;
        const double fy = (double(j) - y) * ry + sprite->yOrigin;
        return SolidAt(Trunc(fx), Trunc(fy));
    }

    // A frame coordinate that is not a finite number, or lies far outside, maps to -1.
    static int64_t Floor(double v)
    {
        // Narrowing to float first absorbs small rounding errors of the rotation: 4.9999999999
        // becomes 5 and stays 5, where flooring the double would give 4.
        const float f = static_cast<float>(v);
        // Written as a negated range test so that NaN fails it too; converting such a value to an
        // integer would be undefined.
        if (!(f > -1e9f && f < 1e9f)) return -1;
        return static_cast<int64_t>(std::floor(f));
    }
    static int64_t Trunc(double v)
    {
        if (!(v > -1e9 && v < 1e9)) return -1;
        // Drops the fraction towards zero, so -0.5 lands in column 0, where Floor would give -1.
        return static_cast<int64_t>(v);
    }
};

// Edges are inclusive. Boxes that do not meet give left above right or top above bottom (0..10 and
// 20..30 give 20..10), and the pixel loops then run zero times.
SpriteRect Intersect(SpriteRect a, SpriteRect b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// Compares with 0 only and does not reduce full turns, so 360 counts as rotated.
bool Unrotated(float angle)
{
    return std::fabs(double(angle)) < ANGLE_EPSILON;
}

// One axis of the ellipse test; a radius of 0 leaves only the axis itself inside
// (a plain division would give 0 / 0 there and miss the centre).
double EllipseTerm(double d, float r)
{
    if (r == 0) return d == 0 ? 0.0 : HUGE_VAL;
    const double q = d / double(r);
    return q * q;
}
} // namespace

// The flag and the list go together: CollisionPoint and the shape tests ask masksBuilt, so it must
// be false once the list is empty.
void CSprite::FreeMasks()
{
    if (!masksBuilt) return;
    masks.clear();
    masksBuilt = false;
}

const SpriteMask* CSprite::MaskFor(int frame) const
{
    if (!masksBuilt || masks.empty()) return nullptr;
    const int count = static_cast<int>(masks.size());
    // Wraps any frame number into the list, the negative remainder included: with 4 masks frame 5
    // uses mask 1 and frame -1 uses mask 3. A sprite with a single mask uses it for all its
    // frames.
    int m = frame % count;
    if (m < 0) m += count;
    const SpriteMask* mask = &masks[static_cast<size_t>(m)];
    // A mask always covers the frame it was built for; a size changed since reads as no mask
    // rather than reading past it.
    if (mask->bytes.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return nullptr;
    return mask;
}

// Makes one mask per run-time frame from its alpha. The old masks go before the conditions are
// checked, so a sprite that is no longer precise ends up with none.
void CSprite::CreateMask()
{
    FreeMasks();
    if (!precise || !transparent || frameCount <= 0 || kind != SPRITE_BITMAP || HoldsPackageEntries() ||
        frames.empty())
        return;
    masks.resize(frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
    {
        const SpritePixels& f = frames[i];
        SpriteMask& m = masks[i];
        // The mask has the sprite's size, not the image's, as MaskFor demands. Where the image is
        // smaller the rest stays clear; where it is larger the excess is cut off.
        m.bytes.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
        const int w = std::min(width, f.width), h = std::min(height, f.height);
        // Comparing the whole word tests the alpha byte at once: the lowest word with alpha 1,
        // 0x01000000, is already above 0x00FFFFFF, and no word with alpha 0 is.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                m.bytes[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                    f.pixels[static_cast<size_t>(y) * static_cast<size_t>(f.width) + static_cast<size_t>(x)] >
                            0x00FFFFFFu
                        ? 1
                        : 0;
    }
    masksBuilt = true;
}

namespace
{
// Kind 0 takes the mask from the image's alpha, kinds 1 to 3 draw a rectangle, an ellipse or a
// diamond into the box, and any other kind adds nothing. The at helper checks no bounds, so each
// loop must be clipped to the frame first.
void BuildMask(const SpriteMask* previous, SpriteMask& mask, const SpritePixels* image, int width, int height,
               SpriteRect box, int maskKind, int tolerance)
{
    mask.bytes.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    auto at = [&](int x, int y) -> uint8_t&
    { return mask.bytes[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; };
    if (maskKind == 0)
    {
        // A frame without an image keeps the cleared mask.
        if (image != nullptr)
        {
            const int w = std::min(width, image->width), h = std::min(height, image->height);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    at(x, y) = (image->pixels[static_cast<size_t>(y) * static_cast<size_t>(image->width) +
                                              static_cast<size_t>(x)] &
                                0xFF000000u) > static_cast<uint32_t>(tolerance)
                                   ? 1
                                   : 0;
        }
    }
    else
    {
        // The sum is 64-bit because two large edges could overflow an int. The added half pixel
        // keeps the edge pixels in: box 0..14 gives centre 7 and radius 7.5, so column 14 lies at
        // 7 / 7.5 = 0.93, below 1.
        const int cxi = static_cast<int>((int64_t(box.left) + box.right) / 2);
        const int cyi = static_cast<int>((int64_t(box.top) + box.bottom) / 2);
        const float rx = static_cast<float>(cxi) - static_cast<float>(box.left) + 0.5f;
        const float ry = static_cast<float>(cyi) - static_cast<float>(box.top) + 0.5f;
        // The shape is the box's; only the part of it inside the frame is written.
        const int left = std::max(box.left, 0), top = std::max(box.top, 0);
        const int right = std::min(box.right, width - 1), bottom = std::min(box.bottom, height - 1);
        // Keeps the divisions below away from a zero or negative radius: an inverted box with left
        // 10 and right 0 gives centre 5 and radius -4.5, and no shape is drawn.
        if (rx > 0 && ry > 0)
            for (int py = top; py <= bottom; ++py)
                for (int px = left; px <= right; ++px)
                {
                    const double dx = (double(px) - cxi) / rx, dy = (double(py) - cyi) / ry;
                    // In a 0..14 square box, pixel (2, 2) has dx and dy of -0.67. The ellipse sums
                    // the squares to 0.89 and takes it; the diamond sums the sizes to 1.33 and
                    // leaves it clear.
                    bool solid = maskKind == 1   ? true
                                 : maskKind == 2 ? dx * dx + dy * dy < 1
                                 : maskKind == 3 ? std::fabs(dx) + std::fabs(dy) < 1
                                                 : false;
                    if (solid) at(px, py) = 1;
                }
    }
    // Adds the solid pixels of the other mask; nothing is cleared here.
    if (previous != nullptr)
        for (size_t i = 0; i < mask.bytes.size() && i < previous->bytes.size(); ++i)
            if (previous->bytes[i]) mask.bytes[i] = 1;
}
} // namespace

void CSprite::CreateCollisionMask(bool separate, int boxMode, SpriteRect box, int maskKind, int tolerance)
{
    // Stands before FreeMasks so that sprites of other kinds keep the masks they have.
    if (kind != SPRITE_BITMAP) return;
    FreeMasks();
    if (HoldsPackageEntries() || frameCount <= 0 || width <= 0 || height <= 0) return;
    // Modes 0 and 1 replace the caller's box with the full image, mode 2 uses it as given, and any
    // other mode shapes the mask by the box the sprite already has. Only modes 0 to 2 store the
    // box; bboxMode itself is left alone.
    if (boxMode == 0 || boxMode == 1)
        box = {0, 0, width - 1, height - 1};
    else if (boxMode != 2)
        box = {bboxLeft, bboxTop, bboxRight, bboxBottom};
    if (boxMode == 2 || boxMode == 0 || boxMode == 1)
    {
        bboxLeft = box.left;
        bboxTop = box.top;
        bboxRight = box.right;
        bboxBottom = box.bottom;
    }
    // Sized in full before the loop, so the pointer to the first mask stays valid while the others
    // are built.
    masks.resize(static_cast<size_t>(frameCount));
    for (int i = 0; i < frameCount; ++i)
    {
        const SpritePixels* image =
            static_cast<size_t>(i) < frames.size() ? &frames[static_cast<size_t>(i)] : nullptr;
        const SpriteMask* previous = (!separate && i > 0) ? &masks[0] : nullptr;
        BuildMask(previous, masks[static_cast<size_t>(i)], image, width, height, box, maskKind, tolerance);
    }
    masksBuilt = true;
}

// Walks the room pixels where both boxes overlap and stops at the first one solid in both sprites.
// Unlike the tests below it does not ask masksBuilt: a sprite without a mask counts as solid over
// its whole frame.
bool CSprite::PreciseCollision(int frame1, SpriteRect box1, int x1, int y1, float xscale1, float yscale1,
                               float angle1, const CSprite* sprite2, int frame2, SpriteRect box2, int x2,
                               int y2, float xscale2, float yscale2, float angle2) const
{
    ProfileScope scope(PROFILE_PreciseCollision);
    if (sprite2 == nullptr || frameCount <= 0 || sprite2->frameCount <= 0) return false;
    const FrameMapping a(this, frame1, x1, y1, xscale1, yscale1, angle1);
    const FrameMapping b(sprite2, frame2, x2, y2, xscale2, yscale2, angle2);
    const SpriteRect r = Intersect(box1, box2);
    // The common case of two unscaled, unrotated sprites needs only integer offsets. The angles
    // are compared with exactly 0 here, not with the tolerance of Unrotated.
    if (xscale1 == 1 && yscale1 == 1 && xscale2 == 1 && yscale2 == 1 && angle1 == 0 && angle2 == 0)
    {
        // 64-bit counters, because an int counter would overflow after a right edge at the largest
        // int.
        for (int64_t i = r.left; i <= r.right; ++i)
            for (int64_t j = r.top; j <= r.bottom; ++j)
                if (a.SolidInteger(i, j) && b.SolidInteger(i, j)) return true;
        return false;
    }
    // A scale of 0 gives an infinite reciprocal; the products are then infinite or NaN, Trunc
    // returns -1 and no pixel hits.
    const float ax = 1.0f / xscale1, ay = 1.0f / yscale1, bx = 1.0f / xscale2, by = 1.0f / yscale2;
    // One rotated sprite sends both through the rotated mapping. For the other, with angle 0, sine
    // is 0 and cosine 1, so it gets the same result as by scaling alone.
    const bool rotated = angle1 != 0 || angle2 != 0;
    for (int64_t i = r.left; i <= r.right; ++i)
        for (int64_t j = r.top; j <= r.bottom; ++j)
        {
            const bool hit =
                rotated ? a.SolidRotatedTruncated(i, j, ax, ay) && b.SolidRotatedTruncated(i, j, bx, by)
                        : a.SolidScaledTruncated(i, j, ax, ay) && b.SolidScaledTruncated(i, j, bx, by);
            if (hit) return true;
        }
    return false;
}

bool CSprite::CollisionPoint(int frame, int x, int y, float xscale, float yscale, float angle, int px,
                             int py) const
{
    if (frameCount <= 0) return false;
    // Without built masks the answer is true for any point, even one outside the frame; the point
    // itself is not looked at.
    if (!masksBuilt) return true;
    const FrameMapping m(this, frame, x, y, xscale, yscale, angle);
    if (Unrotated(angle))
    {
        // With x = 100, xscale 2 and xOrigin 8, room column 105 gives 2.5 + 8 = 10.5 and so frame
        // column 10.
        const double fx = (double(px) - x) / xscale + xOrigin, fy = (double(py) - y) / yscale + yOrigin;
        return m.SolidAt(FrameMapping::Floor(fx), FrameMapping::Floor(fy));
    }
    return m.SolidRotated(double(px), double(py));
}

// Both rectangles are in room pixels. Only their common part is searched, and one solid pixel in
// it is enough.
bool CSprite::CollisionRectangle(int frame, SpriteRect box, int x, int y, float xscale, float yscale,
                                 float angle, SpriteRect rect) const
{
    if (frameCount <= 0) return false;
    if (!masksBuilt) return true;
    const FrameMapping m(this, frame, x, y, xscale, yscale, angle);
    const SpriteRect r = Intersect(box, rect);
    const bool integer = xscale == 1 && yscale == 1 && Unrotated(angle);
    for (int64_t i = r.left; i <= r.right; ++i)
        for (int64_t j = r.top; j <= r.bottom; ++j)
            if (integer ? m.SolidInteger(i, j) : m.SolidRotated(double(i), double(j))) return true;
    return false;
}

bool CSprite::CollisionEllipse(int frame, SpriteRect box, int x, int y, float xscale, float yscale,
                               float angle, SpriteRect rect) const
{
    if (frameCount <= 0) return false;
    if (!masksBuilt) return true;
    const FrameMapping m(this, frame, x, y, xscale, yscale, angle);
    const SpriteRect r = Intersect(box, rect);
    // Centre and radii are whole numbers: for 10..20 the centre is 15 and the radius 5. The
    // differences are taken in 64 bits because opposite edges can lie further apart than an int
    // holds.
    const float cx = static_cast<float>((int64_t(rect.left) + rect.right) / 2);
    const float cy = static_cast<float>((int64_t(rect.top) + rect.bottom) / 2);
    const float rx = static_cast<float>((int64_t(rect.right) - rect.left) / 2);
    const float ry = static_cast<float>((int64_t(rect.bottom) - rect.top) / 2);
    const bool integer = xscale == 1 && yscale == 1 && Unrotated(angle);
    for (int64_t i = r.left; i <= r.right; ++i)
        for (int64_t j = r.top; j <= r.bottom; ++j)
        {
            // Exactly 1 is still inside, so in the middle row of a 10..20 rectangle columns 10 and
            // 20 both count. Skipping here saves the mask lookup for pixels outside the ellipse.
            if (EllipseTerm(double(i) - cx, rx) + EllipseTerm(double(j) - cy, ry) > 1) continue;
            if (integer ? m.SolidInteger(i, j) : m.SolidRotated(double(i), double(j))) return true;
        }
    return false;
}

bool CSprite::CollisionLine(int frame, SpriteRect box, int x, int y, float xscale, float yscale, float angle,
                            int x1, int y1, int x2, int y2) const
{
    if (frameCount <= 0) return false;
    if (!masksBuilt) return true;
    // Straight lines, single points included, become a rectangle one pixel thick. This also keeps
    // both slope divisions below away from a zero span.
    if (x1 == x2 || y1 == y2)
        return CollisionRectangle(frame, box, x, y, xscale, yscale, angle,
                                  {x1, std::min(y1, y2), x2, std::max(y1, y2)});
    const FrameMapping m(this, frame, x, y, xscale, yscale, angle);
    // The walk goes along the longer axis, so it has no gaps. From (0, 0) to (4, 10) it takes rows
    // 0 to 10 with slope 0.4, and row 5 tests x = 2. Equal spans go to the column walk.
    if (std::abs(int64_t(x2) - x1) < std::abs(int64_t(y2) - y1))
    {
        const int u = std::min(y1, y2), v = std::max(y1, y2);
        // xu belongs to the upper end u and xv to the lower end v, whichever way round the line
        // was given.
        const int xu = y1 < y2 ? x1 : x2, xv = y1 < y2 ? x2 : x1;
        const float slope = static_cast<float>(int64_t(xv) - xu) / static_cast<float>(int64_t(v) - u);
        // The box limits only the rows walked; an x beside the sprite is turned away by the frame
        // check in SolidAt.
        for (int64_t j = std::max(box.top, u), end = std::min(box.bottom, v); j <= end; ++j)
            if (m.SolidRotated(double(xu + static_cast<float>(j - u) * slope), double(j))) return true;
        return false;
    }
    // The loop counts upwards, so x1 must be the left end. Both coordinates are swapped, or the
    // line would tilt the other way.
    if (x2 < x1)
    {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const float slope = static_cast<float>(int64_t(y2) - y1) / static_cast<float>(int64_t(x2) - x1);
    // Starts at the box edge when the line begins before it; y is still measured from x1, so
    // clipping does not shift the line.
    for (int64_t i = std::max(box.left, x1), end = std::min(box.right, x2); i <= end; ++i)
        if (m.SolidRotated(double(i), double(y1 + static_cast<float>(i - x1) * slope))) return true;
    return false;
}
