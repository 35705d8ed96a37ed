/*
 * Reads a text manifest and fills a CPackageWriter from it, one statement per line, chosen by the
 * line's first word. Unindented statements change settings or add resources; object, timeline and
 * room also open a block, and the indented lines below extend the newest element of that kind.
 * Sprites and objects are found by name in maps filled along the way, so they must be declared
 * before use, except parents, which are linked after the last line. The first error ends the
 * reading with a message, and whatever was added by then stays in the writer.
 */
#include "PackageManifest.h"

#include "support/VectorSpriteWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace
{
// Binary mode keeps the bytes as they are, which the PNG reading in SkeletonSprite depends on.
// When the file cannot be opened, text keeps its old value.
bool ReadFileText(const std::string& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

// Base 0 lets the prefix choose the notation: "0x10" gives 16, "010" gives 8. The whole word must
// be a number, so "12px" fails, and on failure out is left alone; callers rely on that to keep
// their defaults.
bool ParseInt(const std::string& s, int& out)
{
    if (s.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 0);
    if (*end != '\0') return false;
    out = static_cast<int>(v);
    return true;
}

struct EventKind
{
    const char* name;
    int type;
    int subtype; // -1: the number follows
};
const EventKind EventKinds[] = {
    {"create", 0, 0},     {"destroy", 1, 0},      {"alarm", 2, -1},     {"step", 3, 0},
    {"step_begin", 3, 1}, {"step_end", 3, 2},     {"collision", 4, -1}, {"keyboard", 5, -1},
    {"mouse", 6, -1},     {"other", 7, -1},       {"draw", 8, 0},       {"draw_gui", 8, 64},
    {"keypress", 9, -1},  {"keyrelease", 10, -1},
};

// Holds the state that lasts from line to line. It keeps references to the folder, the writer and
// the error text, so these must outlive it.
struct Reader
{
    const std::string& folder;
    CPackageWriter& w;
    std::string& error;
    int line = 0;
    // Copied into a room when the room is declared, so a speed statement affects only the rooms
    // after it.
    int defaultSpeed = 30;
    // The kind of block that indented lines belong to. It is set only after the element has been
    // pushed, which is why the handlers of indented lines may call back() on the writer's lists.
    enum
    {
        NONE,
        OBJECT,
        TIMELINE,
        ROOM
    } block = NONE;
    // Each name maps to its index in w.objects or w.sprites. Declaring a name again redirects it
    // to the later entry, while the earlier one stays in the list.
    std::map<std::string, int> objectIndex, spriteIndex;
    // Kept as names until the whole manifest has been read, so a parent may be declared below its
    // child.
    std::vector<std::pair<size_t, std::string>> parents; // object, parent name

    Reader(const std::string& f, CPackageWriter& writer, std::string& e) : folder(f), w(writer), error(e) {}

    // Returns false in every case, so a handler can report and leave with a single "return
    // Fail(...)".
    bool Fail(const std::string& why)
    {
        error = "manifest.txt line " + std::to_string(line) + ": " + why;
        return false;
    }

    bool Code(const std::string& file, PackageCodeSlot& slot)
    {
        if (!ReadFileText(folder + "/" + file, slot.source)) return Fail("cannot read " + file);
        // After success the source is never empty: an empty file is stored as a single space.
        if (slot.source.empty()) slot.source = " ";
        return true;
    }

    // Expects at least one word in t. Indented lines are handled first and cannot fall through to
    // the top-level statements, so an indented "room" is an error even though the word is known.
    bool Statement(const std::vector<std::string>& t, bool indented)
    {
        const std::string& k = t[0];
        if (indented && block == OBJECT && k == "event") return Event(t);
        if (indented && block == TIMELINE && k == "moment")
        {
            int step;
            if (t.size() != 3 || !ParseInt(t[1], step)) return Fail("moment <step> <file>");
            // The moment goes in with an empty slot first, and Code() then fills that slot in
            // place.
            w.timelines.back().moments.push_back({step, {}});
            return Code(t[2], w.timelines.back().moments.back().second);
        }
        if (indented && block == ROOM && k == "creation")
        {
            if (t.size() != 2) return Fail("creation <file>");
            return Code(t[1], w.rooms.back().creation);
        }
        if (indented && block == ROOM && k == "instance") return Instance(t);
        if (indented) return Fail("\"" + k + "\" does not belong here");
        // Any unindented statement closes the open block, even a plain setting: after "speed 60",
        // an indented event no longer reaches the object above it. Object, Room and the timeline
        // branch open a new one.
        block = NONE;
        // The conditions from here on test the word count too, so a known word with the wrong
        // number of words ends up at "unknown statement".
        if (k == "game" && t.size() == 2)
        {
            w.projectName = w.displayName = t[1];
            return true;
        }
        // Room() copies the window size as its default, so this has to stand above the rooms that
        // should use it.
        if (k == "window" && t.size() == 3)
            return ParseInt(t[1], w.windowWidth) && ParseInt(t[2], w.windowHeight)
                       ? true
                       : Fail("window <width> <height>");
        // Red is the low byte here, while the sprite statements take 0xRRGGBB.
        if (k == "colour" && t.size() == 2)
        {
            int c;
            if (!ParseInt(t[1], c)) return Fail("colour <0xBBGGRR>");
            w.windowColour = static_cast<uint32_t>(c);
            return true;
        }
        if (k == "speed" && t.size() == 2) return ParseInt(t[1], defaultSpeed) ? true : Fail("speed <n>");
        if (k == "constant" && t.size() >= 3)
        {
            // The line was split at white space, so the value is put together again with single
            // spaces; wider gaps in the manifest are lost.
            std::string value = t[2];
            for (size_t i = 3; i < t.size(); ++i)
                value += " " + t[i];
            w.constants.push_back({t[1], value});
            return true;
        }
        if (k == "script" && t.size() == 3)
        {
            w.scripts.push_back({t[1], {}});
            return Code(t[2], w.scripts.back().code);
        }
        if (k == "object" && t.size() >= 2) return Object(t);
        if (k == "timeline" && t.size() == 2)
        {
            w.timelines.push_back({t[1], {}});
            block = TIMELINE;
            return true;
        }
        if (k == "room" && t.size() >= 2) return Room(t);
        if (k == "audio" && t.size() == 1)
        {
            w.optionFlags |= 0x4; // the audio system plays the sounds
            return true;
        }
        if (k == "sound" && t.size() == 5 && t[2] == "tone") return Tone(t);
        if (k == "sound" && t.size() >= 5 && t[2] == "tune") return Tune(t);
        if (k == "sprite" && t.size() >= 3) return Sprite(t);
        if (k == "vector_sprite" && t.size() >= 3) return VectorSprite(t);
        return Fail("unknown statement \"" + k + "\"");
    }

    // The object is built in a local and pushed only once every setting is accepted. A setting
    // whose value is missing or malformed, such as "depth x", matches no branch and is reported as
    // unknown.
    bool Object(const std::vector<std::string>& t)
    {
        PackageObject o;
        o.name = t[1];
        for (size_t i = 2; i < t.size(); ++i)
        {
            if (t[i] == "depth" && i + 1 < t.size() && ParseInt(t[i + 1], o.depth))
                ++i;
            else if (t[i] == "sprite" && i + 1 < t.size())
            {
                // The lookup happens now, so the sprite statement must come before the object.
                auto it = spriteIndex.find(t[++i]);
                if (it == spriteIndex.end()) return Fail("no sprite \"" + t[i] + "\"");
                o.sprite = it->second;
            }
            else if (t[i] == "parent" && i + 1 < t.size())
                parents.push_back({w.objects.size(), t[++i]});
            else if (t[i] == "persistent")
                o.persistent = true;
            else if (t[i] == "invisible")
                o.visible = false;
            else if (t[i] == "solid")
                o.solid = true;
            else
                return Fail("unknown object setting \"" + t[i] + "\"");
        }
        // Registered before its events are read, so a collision event can name the object it
        // belongs to.
        objectIndex[o.name] = static_cast<int>(w.objects.size());
        w.objects.push_back(o);
        block = OBJECT;
        return true;
    }

    bool Event(const std::vector<std::string>& t)
    {
        PackageEvent e;
        size_t file = 0;
        int a, b;
        // A named event with a number also has four words, but its name does not parse as a number
        // and so goes to the table.
        if (t.size() == 4 && ParseInt(t[1], a) && ParseInt(t[2], b))
        {
            e.type = a;
            e.subtype = b;
            file = 3;
        }
        else
        {
            const EventKind* kind = nullptr;
            for (const EventKind& ek : EventKinds)
                if (t.size() >= 2 && t[1] == ek.name) kind = &ek;
            if (kind == nullptr) return Fail("unknown event \"" + (t.size() >= 2 ? t[1] : "") + "\"");
            e.type = kind->type;
            e.subtype = kind->subtype;
            file = 2;
            if (kind->subtype < 0)
            {
                if (t.size() != 4) return Fail("event " + t[1] + " <number> <file>");
                if (!ParseInt(t[2], e.subtype))
                {
                    // A collision names the other object.
                    auto it = objectIndex.find(t[2]);
                    // Only type 4, the collision, may give an object name in place of the number,
                    // and that object must already be declared.
                    if (e.type != 4 || it == objectIndex.end())
                        return Fail("bad event number \"" + t[2] + "\"");
                    e.subtype = it->second;
                }
                file = 3;
            }
        }
        if (t.size() != file + 1) return Fail("event <kind> [<number>] <file>");
        // Pushed before the file is read, so that Code() writes straight into the stored event.
        w.objects.back().events.push_back(e);
        return Code(t[file], w.objects.back().events.back().code);
    }

    // Starts from the window size, window colour and speed known so far, then lets the words of
    // the line override them. Later changes to those settings do not reach a room already added.
    bool Room(const std::vector<std::string>& t)
    {
        PackageRoom r;
        r.name = t[1];
        r.caption = t[1];
        r.speed = defaultSpeed;
        r.width = w.windowWidth;
        r.height = w.windowHeight;
        r.colour = w.windowColour;
        size_t i = 2;
        // The size counts only when both words are numbers. In "room r speed 60" the first
        // ParseInt fails, the defaults stay, and the settings are read from word 2.
        if (t.size() >= 4 && ParseInt(t[2], r.width) && ParseInt(t[3], r.height)) i = 4;
        for (; i < t.size(); ++i)
        {
            int v;
            if (t[i] == "speed" && i + 1 < t.size() && ParseInt(t[i + 1], r.speed))
                ++i;
            else if (t[i] == "colour" && i + 1 < t.size() && ParseInt(t[i + 1], v))
            {
                r.colour = static_cast<uint32_t>(v);
                ++i;
            }
            else if (t[i] == "persistent")
                r.persistent = true;
            else
                return Fail("unknown room setting \"" + t[i] + "\"");
        }
        w.rooms.push_back(r);
        block = ROOM;
        return true;
    }

    // sound <name> tone <hz> <ms>: a square tone as a 16-bit mono WAVE at 22050 Hz.
    bool Tone(const std::vector<std::string>& t)
    {
        // The upper limit of 11025 Hz is half the sample rate, the highest square wave with one
        // sample high and one low.
        int hz, ms;
        if (!ParseInt(t[3], hz) || !ParseInt(t[4], ms) || hz <= 0 || hz > 11025 || ms <= 0 || ms > 60000)
            return Fail("sound <name> tone <hz 1..11025> <ms 1..60000>");
        AddWave(t[1], {hz}, ms, 6000);
        return true;
    }

    // sound <name> tune <ms> <hz>...: the notes one after another, each ms long, 0 a rest;
    // quieter than a tone, for music under the effects.
    bool Tune(const std::vector<std::string>& t)
    {
        const std::string usage = "sound <name> tune <ms 1..60000> <hz 0..11025>... (at most 256 notes)";
        int ms;
        // Four words come before the notes, hence 4 + 256. Statement() sends only lines of five or
        // more words here, so there is at least one note.
        if (!ParseInt(t[3], ms) || ms <= 0 || ms > 60000 || t.size() > 4 + 256) return Fail(usage);
        std::vector<int> notes;
        for (size_t i = 4; i < t.size(); ++i)
        {
            int hz;
            if (!ParseInt(t[i], hz) || hz < 0 || hz > 11025) return Fail(usage);
            notes.push_back(hz);
        }
        AddWave(t[1], notes, ms, 3000);
        return true;
    }

    // Builds a complete WAVE file in memory, a 44-byte header followed by the samples, and adds it
    // to w.audio with a matching entry in w.sounds. level is the amplitude of the square wave.
    void AddWave(const std::string& name, const std::vector<int>& notes, int ms, int level)
    {
        const uint32_t rate = 22050;
        // 100 ms gives 2205 samples. At the limit of 60000 ms the product is 1,323,000,000, which
        // still fits in 32 bits.
        const uint32_t perNote = rate * static_cast<uint32_t>(ms) / 1000;
        // The largest tune, 256 notes of 60000 ms, comes to 338,688,000 samples or 677,376,000
        // bytes, so the sizes below fit their 32-bit fields. Raising the limits in Tone() or
        // Tune() means checking this again.
        const uint32_t samples = perNote * static_cast<uint32_t>(notes.size());
        std::vector<uint8_t> wave;
        auto u32 = [&](uint32_t v)
        {
            for (int i = 0; i < 4; ++i)
                wave.push_back(static_cast<uint8_t>(v >> (8 * i)));
        };
        auto u16 = [&](uint32_t v)
        {
            wave.push_back(static_cast<uint8_t>(v));
            wave.push_back(static_cast<uint8_t>(v >> 8));
        };
        auto tag = [&](const char* text) { wave.insert(wave.end(), text, text + 4); };
        tag("RIFF");
        // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8
        // for the data chunk's header make 36, plus the samples.
        u32(36 + samples * 2);
        tag("WAVE");
        tag("fmt ");
        // The fmt chunk: its 16-byte length, format 1 for PCM, one channel, the rate, bytes per
        // second, bytes per sample frame and bits per sample.
        u32(16);
        u16(1);
        u16(1);
        u32(rate);
        u32(rate * 2);
        u16(2);
        u16(16);
        tag("data");
        u32(samples * 2);
        for (int hz : notes)
        {
            // Samples in half a period, rounded down, so the pitch is approximate: 440 Hz gives
            // 22050 / 440 = 50, then 25, and a period of 50 samples sounds at 441 Hz.
            uint32_t half = hz > 0 ? rate / static_cast<uint32_t>(hz) / 2 : 0;
            // half is a divisor below and must not be 0; at the callers' limit of 11025 Hz it is
            // exactly 1.
            if (hz > 0 && half == 0) half = 1;
            // low is minus level as a 16-bit two's complement number: for 6000 it is 59536, which
            // reads back as -6000.
            const uint32_t high = static_cast<uint32_t>(level), low = 0x10000u - static_cast<uint32_t>(level);
            // A rest has half 0, so the test for hz == 0 must come before the division. The count
            // starts again with each note, which therefore begins on its high half.
            for (uint32_t i = 0; i < perNote; ++i)
                u16(hz == 0 ? 0 : (i / half) % 2 ? low : high);
        }
        PackageSound sound;
        sound.name = name;
        sound.fileName = name + ".wav";
        // Ties the sound to its data by position, so it must be taken before the wave is pushed.
        sound.entry = static_cast<int>(w.audio.size());
        w.sounds.push_back(sound);
        w.audio.push_back(std::move(wave));
    }

    // sprite <name> rect|circle|ring <w> <h> <0xRRGGBB> [origin <x> <y>]: one frame drawn from
    // the shape, on a raw page of its own, with a precise mask of exactly the pixels drawn.
    // Circle and ring fill the box as an ellipse; the ring's band is a quarter of the shorter side.
    // sprite <name> skeleton <skeleton .json> <atlas .atlas> [<page .png>]: a skeleton sprite
    // from the skeleton and atlas texts and the atlas page's image; the page size is the PNG's,
    // or without one the atlas's own "size:".
    bool SkeletonSprite(const std::vector<std::string>& t)
    {
        const std::string usage = "sprite <name> skeleton <skeleton .json> <atlas .atlas> [<page .png>]";
        if (t.size() != 5 && t.size() != 6) return Fail(usage);
        PackageSprite s;
        s.name = t[1];
        // An empty file is refused just like an unreadable one, and the same holds for the atlas
        // below. Nothing reaches the writer until all the files have been read.
        if (!ReadFileText(folder + "/" + t[3], s.skeletonJson) || s.skeletonJson.empty())
            return Fail("cannot read " + t[3]);
        if (!ReadFileText(folder + "/" + t[4], s.skeletonAtlas) || s.skeletonAtlas.empty())
            return Fail("cannot read " + t[4]);
        if (t.size() == 6)
        {
            std::string png;
            if (!ReadFileText(folder + "/" + t[5], png)) return Fail("cannot read " + t[5]);
            // The size stands in the PNG's header chunk, big-endian, after the 8-byte signature.
            if (png.size() < 24 || png.compare(1, 3, "PNG") != 0 || png.compare(12, 4, "IHDR") != 0)
                return Fail(t[5] + " is not a PNG");
            // Each byte goes through uint8_t because char may be signed, and a byte of 0x80 or
            // more would then spread ones over the higher bits. The bytes 00 00 02 00 give 512.
            auto be32 = [&](size_t at)
            {
                return static_cast<int>(
                    static_cast<uint8_t>(png[at]) << 24 | static_cast<uint8_t>(png[at + 1]) << 16 |
                    static_cast<uint8_t>(png[at + 2]) << 8 | static_cast<uint8_t>(png[at + 3]));
            };
            s.skeletonPageWidth = be32(16);
            s.skeletonPageHeight = be32(20);
            s.skeletonPng.assign(png.begin(), png.end());
        }
        spriteIndex[s.name] = static_cast<int>(w.sprites.size());
        s.precise = true;
        w.sprites.push_back(std::move(s));
        return true;
    }

    // Checks the whole line first, then fills the page, the mask and the bounds in one pass, and
    // finally links sprite, texture page entry and page by index.
    bool Sprite(const std::vector<std::string>& t)
    {
        if (t.size() >= 3 && t[2] == "skeleton") return SkeletonSprite(t);
        const std::string usage =
            "sprite <name> rect|circle|ring <w 1..1024> <h 1..1024> <0xRRGGBB> [origin <x> <y>]";
        const std::string& shape = t[2];
        int width, height, rgb;
        PackageSprite s;
        // The word count is tested first, so t[3] to t[5] exist when they are parsed, and the
        // range tests see only values that ParseInt has set.
        if ((t.size() != 6 && t.size() != 9) || (shape != "rect" && shape != "circle" && shape != "ring") ||
            !ParseInt(t[3], width) || !ParseInt(t[4], height) || !ParseInt(t[5], rgb) || width < 1 ||
            height < 1 || width > 1024 || height > 1024 || rgb < 0 || rgb > 0xFFFFFF)
            return Fail(usage);
        if (t.size() == 9 && (t[6] != "origin" || !ParseInt(t[7], s.xorigin) || !ParseInt(t[8], s.yorigin)))
            return Fail(usage);
        const double rx = width / 2.0, ry = height / 2.0;
        // A 64 x 32 ring gets a band of 8, and its inner ellipse has the half axes 24 and 8.
        const double band = std::min(width, height) / 4.0;
        auto inside = [&](int x, int y)
        {
            if (shape == "rect") return true;
            // Pixel centres against the ellipse and, for the ring, the inner one.
            const double dx = (x + 0.5 - rx), dy = (y + 0.5 - ry);
            // In a 4 x 4 circle the corner pixel has dx = dy = -1.5, giving 1.125, and stays out;
            // its neighbour at x = 1 gives 0.625 and is drawn.
            if (dx * dx / (rx * rx) + dy * dy / (ry * ry) > 1.0) return false;
            if (shape == "circle") return true;
            const double ix = rx - band, iy = ry - band;
            // For a ring the pixel must also lie outside the inner ellipse. In a 4 x 4 ring the
            // inner half axes are 1, so pixel (1, 1) gives 0.5 and is left hollow.
            return ix <= 0 || iy <= 0 || dx * dx / (ix * ix) + dy * dy / (iy * iy) > 1.0;
        };
        // 16 header bytes, then 4 bytes per pixel. The vector starts zeroed, so pixels outside the
        // shape stay fully transparent without being written.
        std::vector<uint8_t> page(16 + static_cast<size_t>(width) * height * 4);
        const uint32_t header[4] = {0x20574152u, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                    0};
        std::memcpy(page.data(), header, 16);
        std::vector<uint8_t> mask(static_cast<size_t>(width) * height, 0);
        // The box starts inside out, so the first pixel drawn sets all four sides. If none is
        // drawn, right stays -1, which the test after the loops looks for.
        s.left = width;
        s.top = height;
        s.right = s.bottom = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                if (!inside(x, y)) continue;
                const size_t i = static_cast<size_t>(y) * width + x;
                // The runner takes a raw page's pixels in byte order red, green, blue, alpha.
                uint8_t* p = page.data() + 16 + i * 4;
                p[0] = static_cast<uint8_t>(rgb >> 16);
                p[1] = static_cast<uint8_t>(rgb >> 8);
                p[2] = static_cast<uint8_t>(rgb);
                p[3] = 255;
                mask[i] = 1;
                s.left = std::min(s.left, x);
                s.right = std::max(s.right, x);
                s.top = std::min(s.top, y);
                s.bottom = std::max(s.bottom, y);
            }
        // This happens for a 1 x 1 ring, whose only pixel centre lies in the hollow.
        if (s.right < 0) s.left = s.top = s.right = s.bottom = 0; // too small to hold a pixel
        w.textures.push_back(std::move(page));
        PackageTexturePage entry;
        entry.width = entry.targetWidth = entry.untrimmedWidth = static_cast<int16_t>(width);
        entry.height = entry.targetHeight = entry.untrimmedHeight = static_cast<int16_t>(height);
        // The entry points at the page pushed just above, so the push must come first. The casts
        // to int16_t hold the sizes because usage limits them to 1024.
        entry.page = static_cast<int16_t>(w.textures.size() - 1);
        w.texturePages.push_back(entry);
        s.name = t[1];
        spriteIndex[s.name] = static_cast<int>(w.sprites.size());
        s.width = width;
        s.height = height;
        s.precise = true;
        // Frames index w.texturePages, not w.textures; the entry there leads on to the page.
        s.frames = {static_cast<int>(w.texturePages.size() - 1)};
        s.masks = {std::move(mask)};
        w.sprites.push_back(std::move(s));
        return true;
    }

    // vector_sprite <name> rect|circle|triangle <w> <h> <0xRRGGBB> [origin <x> <y>]: one frame of
    // one convex shape filling the box (the circle an ellipse of 32 sides, the triangle's right
    // angle at the top left), with an anti-aliasing fringe and a precise mask.
    bool VectorSprite(const std::vector<std::string>& t)
    {
        const std::string usage =
            "vector_sprite <name> rect|circle|triangle <w 1..1024> <h 1..1024> <0xRRGGBB> "
            "[origin <x> <y>]";
        const std::string& shape = t[2];
        int width, height, rgb;
        PackageSprite s;
        if ((t.size() != 6 && t.size() != 9) ||
            (shape != "rect" && shape != "circle" && shape != "triangle") || !ParseInt(t[3], width) ||
            !ParseInt(t[4], height) || !ParseInt(t[5], rgb) || width < 1 || height < 1 || width > 1024 ||
            height > 1024 || rgb < 0 || rgb > 0xFFFFFF)
            return Fail(usage);
        if (t.size() == 9 && (t[6] != "origin" || !ParseInt(t[7], s.xorigin) || !ParseInt(t[8], s.yorigin)))
            return Fail(usage);
        const float fw = static_cast<float>(width), fh = static_cast<float>(height);
        std::vector<VectorXY> corners;
        // All three corner lists run the same way round, along the top edge first and then down;
        // the circle's rising angle keeps that direction with y pointing down.
        if (shape == "rect") corners = {{0, 0}, {fw, 0}, {fw, fh}, {0, fh}};
        if (shape == "triangle") corners = {{0, 0}, {fw, 0}, {0, fh}};
        if (shape == "circle")
            for (int i = 0; i < 32; ++i)
            {
                // The points run from the middle of the right side: for 64 x 32, i = 0 gives (64,
                // 16) and i = 8 gives (32, 32).
                const double a = i * 6.283185307179586 / 32;
                corners.push_back({static_cast<float>(fw / 2 * (1 + std::cos(a))),
                                   static_cast<float>(fh / 2 * (1 + std::sin(a)))});
            }
        // The range check above keeps rgb within 24 bits, so the top byte is free to be set to
        // 0xFF.
        const VectorSpriteDesc d =
            VectorSprite_Polygon(corners, 0xFF000000u | static_cast<uint32_t>(rgb), width, height, true);
        s.name = t[1];
        spriteIndex[s.name] = static_cast<int>(w.sprites.size());
        s.width = width;
        s.height = height;
        s.right = width;
        s.bottom = height;
        s.precise = true;
        // The shape travels inside the sprite itself: unlike Sprite(), this adds no texture or
        // page entry and leaves s.frames and s.masks alone.
        s.vector = d.Build();
        w.sprites.push_back(std::move(s));
        return true;
    }

    // Places an already declared object in the newest room, with an optional creation code file as
    // the fifth word.
    bool Instance(const std::vector<std::string>& t)
    {
        PackageInstance in;
        if ((t.size() != 4 && t.size() != 5) || !ParseInt(t[2], in.x) || !ParseInt(t[3], in.y))
            return Fail("instance <object> <x> <y> [<file>]");
        auto it = objectIndex.find(t[1]);
        if (it == objectIndex.end()) return Fail("no object \"" + t[1] + "\"");
        in.object = it->second;
        // Raised before use and shared by all rooms, so no two instances added here get the same
        // id.
        in.id = ++w.lastInstanceId;
        if (t.size() == 5 && !Code(t[4], in.creation)) return false;
        w.rooms.back().instances.push_back(in);
        return true;
    }
};
} // namespace

bool PackageManifest_Read(const std::string& folder, CPackageWriter& writer, std::string& error)
{
    std::ifstream in(folder + "/manifest.txt");
    if (!in)
    {
        error = "cannot read " + folder + "/manifest.txt";
        return false;
    }
    Reader r(folder, writer, error);
    std::string text;
    while (std::getline(in, text))
    {
        // Counted before anything is skipped, so blank and comment lines keep the numbers in the
        // messages right.
        ++r.line;
        size_t hash = text.find('#');
        // The cut is made at any '#', even inside a word, so no name or constant value can contain
        // one.
        if (hash != std::string::npos) text.resize(hash);
        // A single leading space or tab is enough; the depth of the indent does not matter.
        bool indented = !text.empty() && (text[0] == ' ' || text[0] == '\t');
        std::istringstream words(text);
        std::vector<std::string> t;
        for (std::string word; words >> word;)
            t.push_back(word);
        // A blank or comment line does not reach Statement(), so it leaves the open block open.
        if (t.empty()) continue;
        if (!r.Statement(t, indented)) return false;
    }
    // All objects are known by now. The links use indices rather than pointers because w.objects
    // may have moved its elements while it grew.
    for (const auto& p : r.parents)
    {
        auto it = r.objectIndex.find(p.second);
        if (it == r.objectIndex.end())
        {
            error = "manifest.txt: no parent object \"" + p.second + "\"";
            return false;
        }
        writer.objects[p.first].parent = it->second;
    }
    return true;
}
