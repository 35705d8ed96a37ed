// The atlas text: pages, each a file name line followed by "key: value" lines, and under
// each page its regions, each a name line followed by indented "key: value" lines. A blank
// line ends a page's regions; the next name line starts a page.
//
//   page.png
//   size: 256, 128
//   head
//     rotate: false
//     xy: 2, 2
//     size: 64, 64
//     orig: 64, 64
//     offset: 0, 0
//     index: -1
//
// Unknown keys are passed over, so texts with settings this runner does not use still read.
#include "assets/skeleton/SkeletonData.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace
{
// Coordinates beyond this are damage, not a picture.
constexpr long ATLAS_COORD_LIMIT = 1 << 20;

// A stretch of the caller's text, end not included. It owns nothing and has no closing zero, so it
// is valid only as long as the text.
struct Line
{
    const char* begin;
    const char* end;
};

Line Trim(Line l)
{
    while (l.begin < l.end && (*l.begin == ' ' || *l.begin == '\t'))
        ++l.begin;
    // Dropping '\r' here lets texts with Windows line ends read the same.
    while (l.end > l.begin && (l.end[-1] == ' ' || l.end[-1] == '\t' || l.end[-1] == '\r'))
        --l.end;
    return l;
}

std::string Text(Line l)
{
    return std::string(l.begin, static_cast<size_t>(l.end - l.begin));
}

// The first colon decides what a line is: with one it is a setting, without one a name. A page or
// region name holding a colon would therefore be read as a setting.
const char* FindColon(Line l)
{
    for (const char* p = l.begin; p < l.end; ++p)
        if (*p == ':') return p;
    return nullptr;
}

// Up to count integers separated by commas; false unless exactly count are there.
bool ReadInts(Line value, int* out, int count)
{
    // Copied because strtol needs a closing zero, which a Line lacks.
    const std::string text = Text(value);
    const char* p = text.c_str();
    for (int i = 0; i < count; ++i)
    {
        while (*p == ' ' || *p == '\t')
            ++p;
        char* end = nullptr;
        // strtol sets errno when a number overflows but never clears it, so an old error would
        // otherwise reject a good number.
        errno = 0;
        const long v = std::strtol(p, &end, 10);
        // end == p means no digits were found. The limit also keeps later sums such as x + width
        // well within an int.
        if (end == p || errno != 0 || v > ATLAS_COORD_LIMIT || v < -ATLAS_COORD_LIMIT) return false;
        out[i] = static_cast<int>(v);
        p = end;
        while (*p == ' ' || *p == '\t')
            ++p;
        if (i + 1 < count)
        {
            if (*p != ',') return false;
            ++p;
        }
    }
    // Anything left over fails: asked for two, "1, 2, 3" stops at the second comma. On failure out
    // may already hold the first numbers.
    return *p == '\0';
}

// Returns false in every case, so callers can report and leave in one statement.
bool Fail(std::string* error, int lineNumber, const std::string& what)
{
    if (error) *error = "atlas line " + std::to_string(lineNumber) + ": " + what;
    return false;
}
} // namespace

// Gives the first region of that name, whatever its index value. The pointer goes into regions and
// ends with the next SkAtlas_Read into this atlas.
const SkAtlasRegion* CSkAtlas::FindRegion(const std::string& name) const
{
    for (const SkAtlasRegion& r : regions)
        if (r.name == name) return &r;
    return nullptr;
}

// Reads line by line, with the open page or region deciding where a setting goes; indentation is
// trimmed off and means nothing. Texture coordinates wait for a last pass over all regions. On
// failure out keeps what was read so far, and the hook may already have run for some pages.
bool SkAtlas_Read(const char* text, size_t length, CSkAtlas* out, std::string* error, SkPageHook hook,
                  void* user)
{
    out->pages.clear();
    out->regions.clear();
    if (text == nullptr) length = 0;
    const char* p = text;
    const char* end = text + length;
    bool wantPage = true;  // the next name line is a page
    bool pageOpen = false; // a page whose "key: value" lines are being read
    bool regionOpen = false;
    bool origGiven = false;
    int lineNumber = 0;
    auto closePage = [&]()
    {
        if (!pageOpen) return;
        pageOpen = false;
        // Runs once per page, when its settings are over: at its first region, a blank line or the
        // end of the text. The page's regions have not been read by then.
        if (hook) hook(out->pages.back(), user);
    };
    auto closeRegion = [&]()
    {
        if (!regionOpen) return;
        regionOpen = false;
        SkAtlasRegion& r = out->regions.back();
        // Decided at closing time because "orig" and "size" may come in either order; without
        // "orig" the region counts as untrimmed.
        if (!origGiven)
        {
            r.originalWidth = r.width;
            r.originalHeight = r.height;
        }
    };
    while (p < end)
    {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        // The last line may lack a newline.
        if (lineEnd == nullptr) lineEnd = end;
        const Line raw = {p, lineEnd};
        p = lineEnd < end ? lineEnd + 1 : end;
        ++lineNumber;
        const Line line = Trim(raw);
        if (line.begin == line.end)
        {
            // Several blank lines in a row do no harm, since both closers do nothing when nothing
            // is open.
            closeRegion();
            closePage();
            wantPage = true;
            continue;
        }
        // ReadInts reads through a C string, which would stop at a zero byte and miss whatever
        // follows it.
        for (const char* c = line.begin; c < line.end; ++c)
            if (*c == '\0') return Fail(error, lineNumber, "holds a zero byte");
        const char* colon = FindColon(line);
        if (colon == nullptr)
        {
            closeRegion();
            if (wantPage)
            {
                closePage();
                SkAtlasPage page;
                page.name = Text(line);
                out->pages.push_back(std::move(page));
                pageOpen = true;
                wantPage = false;
                continue;
            }
            // Ends the page's settings, and so calls its hook, before the first region is added.
            closePage();
            SkAtlasRegion region;
            region.name = Text(line);
            // An index rather than a pointer, since pages may move in memory as more are added.
            region.page = static_cast<int>(out->pages.size()) - 1;
            out->regions.push_back(std::move(region));
            regionOpen = true;
            origGiven = false;
            continue;
        }
        // Also catches a setting straight after a blank line, which belongs to no page yet.
        if (wantPage) return Fail(error, lineNumber, "a setting comes before any page");
        const std::string key = Text(Trim({line.begin, colon}));
        const Line value = Trim({colon + 1, line.end});
        int v[4];
        if (pageOpen)
        {
            if (key == "size")
            {
                if (!ReadInts(value, v, 2) || v[0] < 0 || v[1] < 0)
                    return Fail(error, lineNumber, "bad page size");
                out->pages.back().width = v[0];
                out->pages.back().height = v[1];
            }
            // Page keys other than "size" end here unread, so they never reach the region keys
            // below.
            continue;
        }
        if (!regionOpen) return Fail(error, lineNumber, "a setting outside any page or region");
        SkAtlasRegion& r = out->regions.back();
        if (key == "rotate")
        {
            const std::string t = Text(value);
            if (t != "true" && t != "false") return Fail(error, lineNumber, "bad rotate value");
            r.rotate = t == "true";
        }
        else if (key == "xy")
        {
            // Unlike the sizes, positions and offsets may be negative.
            if (!ReadInts(value, v, 2)) return Fail(error, lineNumber, "bad xy");
            r.x = v[0];
            r.y = v[1];
        }
        else if (key == "size")
        {
            if (!ReadInts(value, v, 2) || v[0] < 0 || v[1] < 0) return Fail(error, lineNumber, "bad size");
            r.width = v[0];
            r.height = v[1];
        }
        else if (key == "orig")
        {
            if (!ReadInts(value, v, 2) || v[0] < 0 || v[1] < 0) return Fail(error, lineNumber, "bad orig");
            r.originalWidth = v[0];
            r.originalHeight = v[1];
            origGiven = true;
        }
        else if (key == "offset")
        {
            if (!ReadInts(value, v, 2)) return Fail(error, lineNumber, "bad offset");
            r.offsetX = v[0];
            r.offsetY = v[1];
        }
        else if (key == "index")
        {
            if (!ReadInts(value, v, 1)) return Fail(error, lineNumber, "bad index");
            r.index = v[0];
        }
    }
    closeRegion();
    closePage();
    if (out->pages.empty()) return Fail(error, lineNumber, "no page");
    for (SkAtlasRegion& r : out->regions)
    {
        const SkAtlasPage& page = out->pages[static_cast<size_t>(r.page)];
        // Guards the divisions below. Only pages with regions are checked, so a page without any
        // may leave out its size.
        if (page.width <= 0 || page.height <= 0)
        {
            if (error) *error = "atlas page \"" + page.name + "\" has no size";
            return false;
        }
        const float iw = 1.0f / static_cast<float>(page.width), ih = 1.0f / static_cast<float>(page.height);
        // On a 256 wide page, x = 2 with a width of 64 gives u = 2/256 and u2 = 66/256.
        r.u = static_cast<float>(r.x) * iw;
        r.v = static_cast<float>(r.y) * ih;
        // A rotated region lies on the page turned a quarter, its width along the page's y.
        r.u2 = static_cast<float>(r.x + (r.rotate ? r.height : r.width)) * iw;
        // A rotated region of 64 by 32 at (2, 2) covers 32 across and 64 down, so on a 256 by 128
        // page u2 is 34/256 and v2 is 66/128. Its width and height fields stay as upright.
        r.v2 = static_cast<float>(r.y + (r.rotate ? r.width : r.height)) * ih;
    }
    return true;
}
