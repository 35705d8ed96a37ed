/*
 * Serializes a described game into one byte image: a FORM header followed by the chunks named in
 * the writer's list, in that order. Builder walks the description and Emitter appends the bytes.
 * Positions not yet known are written as zero words and patched later, so list offsets are filled
 * as their records begin, while texts and texture pages wait for their own chunks. STRG must
 * therefore follow the chunks that use texts, and CODE must come before VARI and FUNC, which chain
 * through its words.
 */
#include "support/PackageWriter.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace
{
// A growing byte buffer that holds the whole file, so a position in it is also the absolute file
// offset that the format stores. Numbers go out with the low byte first, whatever the machine's
// own order. The text references collected here are resolved in one go by Builder::Strings.
class Emitter
{
  public:
    std::vector<uint8_t> out;

    uint32_t Pos() const { return static_cast<uint32_t>(out.size()); }
    void U8(uint8_t v) { out.push_back(v); }
    void U32(uint32_t v)
    {
        // 0x11223344 becomes the bytes 44 33 22 11.
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float f)
    {
        // The bit pattern is copied, not the value converted: 1.0 goes out as 0x3F800000.
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }
    void Zeros(uint32_t n) { out.insert(out.end(), n, 0); }
    // Overwrites four bytes that are already in the buffer and never extends it, so the word must
    // have been written before.
    void SetU32(uint32_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    uint32_t GetU32(uint32_t at) const
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(out[at + i]) << (8 * i);
        return v;
    }
    // A reference to a text of STRG, filled in once STRG is placed.
    void Text(const std::string& s)
    {
        // Pos() is taken before the placeholder goes out, so the reference names the placeholder's
        // own position.
        textRefs.push_back({Pos(), Intern(s)});
        U32(0);
    }
    // For a word inside a record that was already laid out with Zeros; nothing is appended.
    void TextAt(uint32_t at, const std::string& s) { textRefs.push_back({at, Intern(s)}); }
    // A reference that is patched with a later position.
    uint32_t Hole()
    {
        uint32_t at = Pos();
        U32(0);
        return at;
    }
    // The target is the current end of the buffer, so this must run directly before the record is
    // written.
    void Fill(uint32_t hole) { SetU32(hole, Pos()); }

    // Equal texts share one number and are stored once: "a", "b", "a" give 0, 1, 0. The number is
    // the index in texts and so also the order in STRG.
    int Intern(const std::string& s)
    {
        auto it = index.find(s);
        if (it != index.end()) return it->second;
        int id = static_cast<int>(texts.size());
        texts.push_back(s);
        index.emplace(s, id);
        return id;
    }

    struct TextRef
    {
        // Position of the word to patch, and below it the index into texts that it stands for.
        uint32_t at;
        int id;
    };
    std::vector<TextRef> textRefs;
    std::vector<std::string> texts;
    std::map<std::string, int> index;
};

// Written out again here rather than shared with the loader, so that a misreading
// of the layout cannot hide in both.
uint32_t RoomOrderPosition(int v)
{
    // The result is also the length of the fixed part of the header, so it must cover each word
    // that Header sets for that version. At version 12 the feature bits fill 112 to 119, hence
    // 120; version 13 adds the word at 120, hence 124.
    if (v < 8) return 36;
    switch (v)
    {
    case 10:
        return 104;
    case 11:
        return 112;
    case 12:
        return 120;
    case 13:
        return 124;
    case 8:
    case 9:
        return 100;
    default:
        return 128;
    }
}

// Holds the state of a single build. Some chunks leave positions here for later steps: Code fills
// codeEntryStart for Chains, and the TPAG branch fills pageAt for the page references patched at
// the end of Build.
struct Builder
{
    const CPackageWriter& w;
    Emitter e;
    std::vector<uint32_t> codeEntryStart; // absolute offset of each entry's first word
    // Words that name a texture-page entry, filled once TPAG is placed: (at, page index).
    std::vector<std::pair<uint32_t, int>> pageRefs;
    // The index here is the page index, because positions are added in the order of the page list.
    std::vector<uint32_t> pageAt;

    void PageRef(int page)
    {
        pageRefs.push_back({e.Pos(), page});
        e.U32(0);
    }

    // The extended form of kind 2: five sizes, then the scrambled texts and the PNG. The key
    // starts at 0xA7 for each text and steps by key * 29 + 113 after every byte, as the
    // runner's Skeleton_Scramble does.
    void SkeletonRecord(const PackageSprite& s)
    {
        // The -1 stands where an ordinary sprite has its frame count, which marks the extended
        // form.
        e.I32(-1);
        e.U32(0);
        e.I32(2);
        e.U32(0);
        e.U32(static_cast<uint32_t>(s.skeletonJson.size()));
        e.U32(static_cast<uint32_t>(s.skeletonAtlas.size()));
        e.U32(static_cast<uint32_t>(s.skeletonPng.size()));
        e.I32(s.skeletonPageWidth);
        e.I32(s.skeletonPageHeight);
        for (const std::string* text : {&s.skeletonJson, &s.skeletonAtlas})
        {
            // Restarting the key lets each text be read back without the one before it. A first
            // byte 0x7B becomes 0x7B ^ 0xA7 = 0xDC, and the next key is 167 * 29 + 113 = 4956,
            // which is 0x5C in one byte.
            uint8_t key = 0xA7;
            for (char c : *text)
            {
                e.U8(static_cast<uint8_t>(static_cast<uint8_t>(c) ^ key));
                key = static_cast<uint8_t>(key * 29 + 113);
            }
        }
        for (uint8_t b : s.skeletonPng)
            e.U8(b);
    }

    void Sprite(const PackageSprite& s)
    {
        e.Text(s.name);
        // The bounds go out as left, right, bottom, top, so bottom comes before top.
        for (int v : {s.width, s.height, s.left, s.right, s.bottom, s.top})
            e.I32(v);
        e.I32(s.transparent ? 1 : 0);
        e.I32(s.smooth ? 1 : 0);
        e.I32(s.preload ? 1 : 0);
        e.I32(s.bboxMode);
        e.I32(s.precise ? 1 : 0);
        e.I32(s.xorigin);
        e.I32(s.yorigin);
        // The first form that has data wins: skeleton, then vector, then plain frames. Frames and
        // masks of a sprite written in one of the first two forms are left out.
        if (!s.skeletonJson.empty()) return SkeletonRecord(s);
        if (!s.vector.empty())
        {
            // Again -1 replaces the frame count, and the third word is 1 here where SkeletonRecord
            // writes 2.
            for (uint32_t word : {0xFFFFFFFFu, 0u, 1u, 0u})
                e.U32(word);
            for (uint8_t b : s.vector)
                e.U8(b);
            return;
        }
        e.I32(static_cast<int32_t>(s.frames.size()));
        for (int f : s.frames)
            PageRef(f);
        e.U32(static_cast<uint32_t>(s.masks.size()));
        // Each mask row starts on a new byte, so a width of 10 takes 2 bytes per row.
        const int rowBytes = (s.width + 7) / 8;
        for (const std::vector<uint8_t>& mask : s.masks)
            for (int y = 0; y < s.height; ++y)
                for (int b = 0; b < rowBytes; ++b)
                {
                    uint8_t byte = 0;
                    for (int bit = 0; bit < 8; ++bit)
                    {
                        // The input mask has one byte per pixel, the output one bit, with the
                        // leftmost pixel in the high bit. For a width of 10, pixel 9 lands in byte
                        // 1 as 0x40. The padding bits past the width, and pixels that a short mask
                        // does not reach, are written as 0.
                        const size_t x = static_cast<size_t>(b * 8 + bit);
                        const size_t at = static_cast<size_t>(y) * static_cast<size_t>(s.width) + x;
                        if (x < static_cast<size_t>(s.width) && at < mask.size() && mask[at])
                            byte |= 0x80 >> bit;
                    }
                    e.U8(byte);
                }
    }

    void U16(uint16_t v)
    {
        // Low byte first, as in the wider writes of Emitter.
        e.U8(static_cast<uint8_t>(v & 0xff));
        e.U8(static_cast<uint8_t>(v >> 8));
    }

    // FONT: the font list, each record with its glyph list, then the 512-byte code table.
    void Fonts()
    {
        ResourceList(w.fonts,
                     [&](const PackageFont& f)
                     {
                         e.Text(f.name);
                         // An absent face is the offset 0, which a reader can tell from a
                         // reference to an empty text.
                         if (f.face.empty())
                             e.U32(0);
                         else
                             e.Text(f.face);
                         e.I32(f.size);
                         e.I32(f.bold ? 1 : 0);
                         e.I32(f.italic ? 1 : 0);
                         e.U32(f.packed);
                         e.I32(f.last);
                         PageRef(f.texturePage);
                         e.F32(f.xscale);
                         e.F32(f.yscale);
                         // The glyph list is nested in the font's record, so its offsets and
                         // glyphs follow directly after the scale words.
                         ResourceList(f.glyphs,
                                      [&](const PackageFontGlyph& g)
                                      {
                                          U16(g.code);
                                          for (int16_t v : {g.x, g.y, g.width, g.height, g.shift, g.offset})
                                              U16(static_cast<uint16_t>(v));
                                          // The pair count makes the record's length vary: 16
                                          // bytes without kerning and 4 more for each pair.
                                          U16(static_cast<uint16_t>(g.kerning.size()));
                                          for (const auto& k : g.kerning)
                                          {
                                              U16(k.first);
                                              U16(static_cast<uint16_t>(k.second));
                                          }
                                      });
                     });
        // With neither fonts nor a code table, the chunk is just the zero count. Otherwise the
        // full table is written, and a code past the end of fontCodeTable maps to itself.
        if (w.fonts.empty() && w.fontCodeTable.empty()) return;
        for (int i = 0; i < 256; ++i)
            U16(static_cast<size_t>(i) < w.fontCodeTable.size() ? w.fontCodeTable[static_cast<size_t>(i)]
                                                                : static_cast<uint16_t>(i));
    }

    // A code slot: the CODE index in byte-code mode, else the text's offset (0 none).
    void CodeWord(const PackageCodeSlot& slot)
    {
        // Each branch writes exactly one word, so the fields after a code slot keep their places
        // in both modes.
        if (w.byteCode)
            e.I32(slot.code);
        else if (slot.source.empty())
            e.U32(0);
        else
            e.Text(slot.source);
    }

    // Action list of one action whose code is slot: {count; offsets}, then the
    // 64-byte action record with the code index at 32 and the text at 60.
    void ActionList(const PackageCodeSlot& slot)
    {
        e.U32(1);
        // The record follows its own offset word at once. For a list at 1000, the count is at
        // 1000, the offset at 1004 holds 1008, and the record runs from 1008 to 1071.
        uint32_t hole = e.Hole();
        e.Fill(hole);
        uint32_t rec = e.Pos();
        e.Zeros(64);
        if (w.byteCode)
            e.SetU32(rec + 32, static_cast<uint32_t>(slot.code));
        else
        {
            // In source mode the code index is -1, and the code comes from the text at 60 instead.
            // An empty source leaves that word 0.
            e.SetU32(rec + 32, 0xFFFFFFFFu);
            if (!slot.source.empty()) e.TextAt(rec + 60, slot.source);
        }
    }

    // Writes a count, one offset per item, then the records, each offset being filled as its
    // record begins. Two items at position 100 have their offsets at 104 and 108 and the first
    // record at 112; if that takes 20 bytes, the second offset becomes 132. Records may be of any
    // length and may hold further lists, because the holes are local to the call.
    template <typename T, typename F> void ResourceList(const std::vector<T>& items, F record)
    {
        e.U32(static_cast<uint32_t>(items.size()));
        std::vector<uint32_t> holes;
        for (size_t i = 0; i < items.size(); ++i)
            holes.push_back(e.Hole());
        for (size_t i = 0; i < items.size(); ++i)
        {
            e.Fill(holes[i]);
            record(items[i]);
        }
    }

    void Header()
    {
        int v = w.version;
        uint32_t pos = RoomOrderPosition(v);
        uint32_t at = e.Pos();
        // The fixed part is zeroed first and then patched by offset, so a word that a version has
        // but the writer does not set reads 0.
        e.Zeros(pos);
        e.out[at] = static_cast<uint8_t>(w.debugFlag);
        e.out[at + 1] = static_cast<uint8_t>(v);
        e.TextAt(at + 8, w.configName);
        e.SetU32(at + 12, static_cast<uint32_t>(w.lastInstanceId));
        e.SetU32(at + 16, static_cast<uint32_t>(w.lastTileId));
        e.SetU32(at + 20, static_cast<uint32_t>(w.gameId));
        if (v >= 8)
        {
            e.TextAt(at + 40, w.projectName);
            e.SetU32(at + 60, static_cast<uint32_t>(w.windowWidth));
            e.SetU32(at + 64, static_cast<uint32_t>(w.windowHeight));
            e.SetU32(at + 68, w.infoFlags);
        }
        if (v >= 10) e.TextAt(at + 100, w.displayName);
        if (v >= 12)
        {
            // The 64-bit value is split with its low word first.
            e.SetU32(at + 112, static_cast<uint32_t>(w.featureBits));
            e.SetU32(at + 116, static_cast<uint32_t>(w.featureBits >> 32));
        }
        if (v >= 13) e.SetU32(at + 120, static_cast<uint32_t>(w.steamAppId));
        if (v >= 14) e.SetU32(at + 124, static_cast<uint32_t>(w.debuggerPort));
        // An empty order means all rooms by index, so three rooms give the words 3, 0, 1, 2.
        std::vector<int> order = w.roomOrder;
        if (order.empty())
            for (size_t i = 0; i < w.rooms.size(); ++i)
                order.push_back(static_cast<int>(i));
        e.U32(static_cast<uint32_t>(order.size()));
        for (int r : order)
            e.I32(r);
    }

    void Options()
    {
        uint32_t at = e.Pos();
        if (w.optionsNewForm)
        {
            e.Zeros(60);
            // The first word tells the forms apart: it is 0xFFFFFFFF here, while the old form has
            // an option of 0 or 1 in that place.
            e.SetU32(at, 0xFFFFFFFFu);
            e.SetU32(at + 4, static_cast<uint32_t>(w.optionsVersion));
            e.SetU32(at + 8, w.optionFlags);
            e.SetU32(at + 20, w.windowColour);
        }
        else
        {
            // One word per option, in the old form's places.
            e.Zeros(140);
            // The old form spreads the packed bits over separate words: optionFlags 0x14 sets the
            // words at 8 and 16 to 1 and leaves the other flag words 0.
            auto flag = [&](uint32_t bit, uint32_t off)
            { e.SetU32(at + off, (w.optionFlags & bit) ? 1 : 0); };
            flag(0x1, 0);
            flag(0x4, 8);
            flag(0x10, 16);
            e.SetU32(at + 32, w.windowColour);
            flag(0x80, 36);
            flag(0x200, 60);
            flag(0x8000, 88);
            flag(0x200000, 128);
            flag(0x400000, 132);
        }
        // The constants follow both forms, as pairs of name and value text.
        e.U32(static_cast<uint32_t>(w.constants.size()));
        for (const auto& c : w.constants)
        {
            e.Text(c.first);
            e.Text(c.second);
        }
    }

    void Object(const PackageObject& o)
    {
        e.Text(o.name);
        e.I32(o.sprite);
        e.I32(o.visible ? 1 : 0);
        e.I32(o.solid ? 1 : 0);
        e.I32(o.depth);
        e.I32(o.persistent ? 1 : 0);
        e.I32(o.parent);
        e.I32(o.mask);
        int v = w.version;
        if (v >= 6)
        {
            const PackageObjectPhysics& p = o.physics;
            e.I32(p.enabled ? 1 : 0);
            e.I32(p.sensor ? 1 : 0);
            e.I32(p.shape);
            e.F32(p.density);
            e.F32(p.restitution);
            e.I32(p.group);
            e.F32(p.linearDamping);
            e.F32(p.angularDamping);
            e.I32(static_cast<int32_t>(p.points.size()));
            // These words sit between the point count and the points. Below version 9 the points
            // follow the count directly.
            if (v >= 9)
            {
                e.F32(p.friction);
                e.I32(p.awake ? 1 : 0);
                e.I32(p.kinematic ? 1 : 0);
            }
            for (const auto& [x, y] : p.points)
            {
                e.F32(x);
                e.F32(y);
            }
        }
        // Event table: 12 types, each a list of entries of that type.
        e.U32(12);
        // The table takes 12 words of 4 bytes. It is reserved first because the lists it points to
        // vary in length.
        uint32_t table = e.Pos();
        e.Zeros(48);
        for (int type = 0; type < 12; ++type)
        {
            std::vector<const PackageEvent*> list;
            // Events of one type keep the order in which the object lists them. An event whose
            // type is outside 0 to 11 is not written.
            for (const PackageEvent& ev : o.events)
                if (ev.type == type) list.push_back(&ev);
            // A type without events keeps the table offset 0 and gets no list.
            if (list.empty()) continue;
            e.SetU32(table + 4 * static_cast<uint32_t>(type), e.Pos());
            e.U32(static_cast<uint32_t>(list.size()));
            std::vector<uint32_t> holes;
            for (size_t i = 0; i < list.size(); ++i)
                holes.push_back(e.Hole());
            for (size_t i = 0; i < list.size(); ++i)
            {
                e.Fill(holes[i]);
                e.I32(list[i]->subtype);
                ActionList(list[i]->code);
            }
        }
    }

    void Room(const PackageRoom& r)
    {
        uint32_t at = e.Pos();
        e.Text(r.name);
        e.Text(r.caption);
        e.I32(r.width);
        e.I32(r.height);
        e.I32(r.speed);
        e.I32(r.persistent ? 1 : 0);
        e.U32(r.colour);
        e.I32(r.showColour ? 1 : 0);
        CodeWord(r.creation);
        e.U32(0);    // flags
        // Ten words come before this, so the four offsets are at 40, 44, 48 and 52 from the
        // record's start. A field added or dropped above would move them away from the positions
        // patched below.
        e.Zeros(16); // list offsets, filled below
        e.I32(r.physics ? 1 : 0);
        e.Zeros(16); // words not read
        e.F32(r.gravityX);
        e.F32(r.gravityY);
        e.F32(r.pixelsToMetres);
        e.SetU32(at + 40, e.Pos());
        ResourceList(r.backgrounds,
                     [&](const PackageRoomBackground& b)
                     {
                         for (int v :
                              {b.visible ? 1 : 0, b.foreground ? 1 : 0, b.background, b.x, b.y,
                               b.htiled ? 1 : 0, b.vtiled ? 1 : 0, b.hspeed, b.vspeed, b.stretch ? 1 : 0})
                             e.I32(v);
                     });
        e.SetU32(at + 44, e.Pos());
        // The view list has no entries but still needs its count, since the offset at 44 points to
        // it.
        e.U32(0); // views
        e.SetU32(at + 48, e.Pos());
        ResourceList(r.instances,
                     [&](const PackageInstance& in)
                     {
                         e.I32(in.x);
                         e.I32(in.y);
                         e.I32(in.object);
                         e.I32(in.id);
                         CodeWord(in.creation);
                         e.F32(in.xscale);
                         e.F32(in.yscale);
                         e.U32(in.colour);
                         e.F32(in.angle);
                     });
        e.SetU32(at + 52, e.Pos());
        ResourceList(
            r.tiles,
            [&](const PackageTile& t)
            {
                for (int v : {t.x, t.y, t.background, t.left, t.top, t.width, t.height, t.depth, t.id})
                    e.I32(v);
                e.F32(t.xscale);
                e.F32(t.yscale);
                e.U32(t.colour);
            });
    }

    void Timeline(const PackageTimeline& t)
    {
        e.Text(t.name);
        // Each moment's number stands beside its offset, so the table is made of pairs and
        // ResourceList does not fit. The action lists follow once all the pairs are written.
        e.U32(static_cast<uint32_t>(t.moments.size()));
        std::vector<uint32_t> holes;
        for (const auto& m : t.moments)
        {
            e.I32(m.first);
            holes.push_back(e.Hole());
        }
        for (size_t i = 0; i < t.moments.size(); ++i)
        {
            e.Fill(holes[i]);
            ActionList(t.moments[i].second);
        }
    }

    // TXTR: {flags; offset of the image} per texture, then the images.
    void Textures()
    {
        // The image offsets must outlive the record list, because the image data starts only after
        // the last record.
        std::vector<uint32_t> dataHoles;
        ResourceList(w.textures,
                     [&](const std::vector<uint8_t>&)
                     {
                         e.U32(0);
                         dataHoles.push_back(e.Hole());
                     });
        for (size_t i = 0; i < w.textures.size(); ++i)
        {
            e.Fill(dataHoles[i]);
            e.out.insert(e.out.end(), w.textures[i].begin(), w.textures[i].end());
        }
    }

    void OptionalText(const std::string& s)
    {
        // Keeps a missing text apart from an empty one: Text would store a reference to an empty
        // string, not 0.
        if (s.empty())
            e.U32(0);
        else
            e.Text(s);
    }

    void Extensions()
    {
        // Packages, files and functions are three nested lists of the same shape. Each level
        // reserves its offsets before writing its first record, and a file's functions are
        // complete before the next file begins.
        e.U32(static_cast<uint32_t>(w.extensions.size()));
        std::vector<uint32_t> packageHoles;
        for (size_t i = 0; i < w.extensions.size(); ++i)
            packageHoles.push_back(e.Hole());
        for (size_t i = 0; i < w.extensions.size(); ++i)
        {
            const PackageExtension& p = w.extensions[i];
            e.Fill(packageHoles[i]);
            OptionalText(p.folderName);
            OptionalText(p.name);
            OptionalText(p.thirdText);
            e.U32(static_cast<uint32_t>(p.files.size()));
            std::vector<uint32_t> fileHoles;
            for (size_t j = 0; j < p.files.size(); ++j)
                fileHoles.push_back(e.Hole());
            for (size_t j = 0; j < p.files.size(); ++j)
            {
                const PackageExtensionFile& f = p.files[j];
                e.Fill(fileHoles[j]);
                OptionalText(f.fileName);
                OptionalText(f.finalName);
                OptionalText(f.initName);
                e.I32(f.kind);
                e.U32(static_cast<uint32_t>(f.functions.size()));
                std::vector<uint32_t> functionHoles;
                for (size_t k = 0; k < f.functions.size(); ++k)
                    functionHoles.push_back(e.Hole());
                for (size_t k = 0; k < f.functions.size(); ++k)
                {
                    const PackageExtensionFunction& fn = f.functions[k];
                    e.Fill(functionHoles[k]);
                    OptionalText(fn.name);
                    e.I32(fn.id);
                    e.I32(fn.callingConvention);
                    e.I32(fn.returnKind);
                    OptionalText(fn.externalName);
                    // The argument kinds are stored in place behind their count, without offsets,
                    // so the length of a function record depends on them.
                    e.U32(static_cast<uint32_t>(fn.argKinds.size()));
                    for (int kind : fn.argKinds)
                        e.I32(kind);
                }
            }
        }
    }

    void Code()
    {
        e.U32(static_cast<uint32_t>(w.code.size()));
        std::vector<uint32_t> holes;
        for (size_t i = 0; i < w.code.size(); ++i)
            holes.push_back(e.Hole());
        for (size_t i = 0; i < w.code.size(); ++i)
        {
            e.Fill(holes[i]);
            e.Text(w.code[i].name);
            // The length is in bytes, so an entry of 3 words stores 12.
            e.U32(static_cast<uint32_t>(w.code[i].words.size() * 4));
            // Entries are added in the order of w.code, which lets Chains find the start of entry
            // i by index.
            codeEntryStart.push_back(e.Pos());
            for (uint32_t word : w.code[i].words)
                e.U32(word);
        }
    }

    // One fix-up chunk: per name, in order of first use, the chain of its
    // occurrences in file order, each operand holding the distance to the next.
    void Chains(bool variables)
    {
        // The map sorts by name, so the order of first use is kept in a list of its own.
        std::vector<std::string> names;
        std::map<std::string, std::vector<std::pair<uint32_t, uint32_t>>> uses; // (offset, kind bits)
        for (size_t i = 0; i < w.code.size(); ++i)
            for (const PackageCodeRef& ref : variables ? w.code[i].variables : w.code[i].functions)
            {
                if (!uses.count(ref.name)) names.push_back(ref.name);
                // The words of CODE must already be placed. Within an entry, references must be
                // listed by rising word, since a step backwards would wrap the unsigned distance.
                uses[ref.name].push_back({codeEntryStart[i] + 4 * ref.word, ref.kindBits});
            }
        for (const std::string& name : names)
        {
            auto& list = uses[name];
            for (size_t k = 0; k < list.size(); ++k)
            {
                // The last use points to itself, which gives the distance 0. Uses at 1008 and 1020
                // get the operands 12 and 0.
                uint32_t next = k + 1 < list.size() ? list[k + 1].first : list[k].first;
                uint32_t distance = next - list[k].first;
                // A variable keeps its kind in the top three bits, which leaves 29 for the
                // distance: kind 5 and distance 12 give 0xA000000C.
                uint32_t operand = variables ? (list[k].second << 29) | (distance & 0x1FFFFFFFu) : distance;
                // The operand is the word after the instruction, so this overwrites a word that
                // Code has already written.
                e.SetU32(list[k].first + 4, operand);
            }
            e.Text(name);
            e.U32(static_cast<uint32_t>(list.size()));
            // The chain is entered at its first use, given as an absolute position.
            e.U32(list.front().first);
        }
    }

    void Strings()
    {
        uint32_t n = static_cast<uint32_t>(e.texts.size());
        e.U32(n);
        std::vector<uint32_t> holes;
        for (uint32_t i = 0; i < n; ++i)
            holes.push_back(e.Hole());
        // References lead to the first character, not to the record. For "ab" with its record at
        // 500, the length is at 500, the references hold 504, and the closing zero is at 506.
        std::vector<uint32_t> textAt(n);
        for (uint32_t i = 0; i < n; ++i)
        {
            e.Fill(holes[i]);
            const std::string& s = e.texts[i];
            e.U32(static_cast<uint32_t>(s.size()));
            textAt[i] = e.Pos();
            e.out.insert(e.out.end(), s.begin(), s.end());
            e.U8(0);
        }
        // Only references collected so far are patched. Texts used by a chunk placed after STRG
        // keep the offset 0.
        for (const auto& ref : e.textRefs)
            e.SetU32(ref.at, textAt[static_cast<size_t>(ref.id)]);
    }

    // Writes the chunks in the writer's order, then patches what depends on the finished layout. A
    // chunk that is not in the list is not written, even if the description has data for it.
    std::vector<uint8_t> Build()
    {
        e.out = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
        bool strings = false;
        for (const std::string& tag : w.chunks)
        {
            bool code = tag == "CODE" || tag == "VARI" || tag == "FUNC";
            // In source mode the code travels as texts inside the resources, so these chunks are
            // left out entirely, header included.
            if (code && !w.byteCode) continue;
            // A tag is cut to four characters and must have at least that many.
            e.out.insert(e.out.end(), tag.begin(), tag.begin() + 4);
            // The size counts the body alone, from start onwards, without the tag and this word.
            uint32_t sizeAt = e.Hole();
            uint32_t start = e.Pos();
            if (tag == "GEN8" || tag == "GEN7" || tag == "GENL")
                Header();
            else if (tag == "OPTN")
                Options();
            else if (tag == "EXTN")
                Extensions();
            else if (tag == "SCPT")
                ResourceList(w.scripts,
                             [&](const PackageScript& s)
                             {
                                 e.Text(s.name);
                                 CodeWord(s.code);
                             });
            else if (tag == "OBJT")
                ResourceList(w.objects, [&](const PackageObject& o) { Object(o); });
            else if (tag == "ROOM")
                ResourceList(w.rooms, [&](const PackageRoom& r) { Room(r); });
            else if (tag == "TMLN")
                ResourceList(w.timelines, [&](const PackageTimeline& t) { Timeline(t); });
            else if (tag == "FONT")
                Fonts();
            else if (tag == "TPAG")
                ResourceList(w.texturePages,
                             [&](const PackageTexturePage& t)
                             {
                                 // Taken before the fields go out, so it is the start of the
                                 // record, which is what a page reference must hold.
                                 pageAt.push_back(e.Pos());
                                 for (int16_t v :
                                      {t.x, t.y, t.width, t.height, t.targetX, t.targetY, t.targetWidth,
                                       t.targetHeight, t.untrimmedWidth, t.untrimmedHeight, t.page})
                                 {
                                     // Masking after the cast to bytes keeps negative values
                                     // intact: -1 goes out as FF FF.
                                     e.U8(static_cast<uint8_t>(v & 0xff));
                                     e.U8(static_cast<uint8_t>((v >> 8) & 0xff));
                                 }
                             });
            else if (tag == "TXTR")
                Textures();
            else if (tag == "CODE")
                Code();
            else if (tag == "VARI")
                Chains(true);
            else if (tag == "FUNC")
                Chains(false);
            else if (tag == "STRG")
            {
                Strings();
                strings = true;
            }
            else if (tag == "SOND")
                ResourceList(w.sounds,
                             [&](const PackageSound& snd)
                             {
                                 e.Text(snd.name);
                                 e.I32(snd.kind);
                                 e.Text(snd.extension);
                                 e.Text(snd.fileName);
                                 e.I32(snd.effects);
                                 // Volume and pan are stored as the bit patterns of their floats,
                                 // as F32 would write them.
                                 uint32_t bits;
                                 std::memcpy(&bits, &snd.volume, 4);
                                 e.U32(bits);
                                 std::memcpy(&bits, &snd.pan, 4);
                                 e.U32(bits);
                                 e.I32(snd.groupOrPreload);
                                 e.I32(snd.entry);
                             });
            else if (tag == "AUDO")
                ResourceList(w.audio,
                             [&](const std::vector<uint8_t>& bytes)
                             {
                                 // The data follows its length without padding, so the next record
                                 // starts right after the last byte.
                                 e.U32(static_cast<uint32_t>(bytes.size()));
                                 e.out.insert(e.out.end(), bytes.begin(), bytes.end());
                             });
            else if (tag == "SPRT")
                ResourceList(w.sprites, [&](const PackageSprite& spr) { Sprite(spr); });
            else if (tag == "BGND")
                ResourceList(w.backgrounds,
                             [&](const PackageBackground& b)
                             {
                                 e.Text(b.name);
                                 e.I32(b.transparent ? 1 : 0);
                                 e.I32(b.smooth ? 1 : 0);
                                 e.I32(b.preload ? 1 : 0);
                                 PageRef(b.page);
                             });
            else if (tag == "AGRP")
                ResourceList(w.audioGroups, [&](const std::string& name) { e.Text(name); });
            else if (tag != "DAFL")
                e.U32(0); // an empty resource list
            // A DAFL chunk has no body at all, so its size is 0, while other tags without a branch
            // hold one zero count.
            e.SetU32(sizeAt, e.Pos() - start);
        }
        // This waits for the end because chunks that name pages may stand before or after TPAG. An
        // index that is negative or past the last page leaves the word 0, as does a package
        // without TPAG.
        for (const auto& ref : pageRefs)
            if (ref.second >= 0 && static_cast<size_t>(ref.second) < pageAt.size())
                e.SetU32(ref.first, pageAt[static_cast<size_t>(ref.second)]);
        if (!strings)
            for (const auto& ref : e.textRefs)
                e.SetU32(ref.at, 0);
        // The outer size leaves out the FORM tag and the size word itself, 8 bytes together.
        e.SetU32(4, e.Pos() - 8);
        return e.out;
    }
};
} // namespace

std::vector<uint8_t> CPackageWriter::Build() const
{
    // Each call starts with empty buffers and only reads the writer, so building twice gives the
    // same bytes.
    Builder b{*this, {}, {}, {}, {}};
    return b.Build();
}

bool CPackageWriter::WriteFile(const std::string& path) const
{
    std::vector<uint8_t> data = Build();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // The file is closed even after a short write. The close counts as well, because buffered
    // bytes may fail to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

PackageEvent SourceEvent(int type, int subtype, const std::string& source)
{
    PackageEvent e;
    e.type = type;
    e.subtype = subtype;
    e.code.source = source;
    return e;
}

// The smallest playable game: one object, and one room that holds one instance of it. The rest
// keeps the writer's defaults, and the returned writer can still be changed before it is built.
CPackageWriter OneInstanceGame(const char* objectName, std::vector<PackageEvent> events, int roomSpeed)
{
    CPackageWriter w;
    PackageObject o;
    o.name = objectName;
    o.events = std::move(events);
    w.objects = {o};
    PackageRoom r;
    r.name = "rm_main";
    r.speed = roomSpeed;
    PackageInstance in;
    // An index into w.objects, where the object above is the only entry.
    in.object = 0;
    in.id = 100001;
    r.instances = {in};
    w.rooms = {r};
    return w;
}
