// Writes the seed inputs of the fuzz targets into <out>/<target>/, taken from packages the
// package builder makes: the demo's, read through the manifest reader runner_pack uses, and
// two built here that reach what the demo leaves out (timelines, parents, alarms and
// collisions, constants, byte code with its debug side file). Seeded, a target starts from
// inputs that pass its format checks instead of having to find them.
//
//   make_fuzz_seeds <out folder> <demo folder>
#include "PackageManifest.h"
#include "Seeds.h"
#include "input/Highscore.h"
#include "support/Assembler.h"
#include "support/PackageWriter.h"
#include "support/VectorSpriteWriter.h"
#include "support/SkeletonTexts.h"
#include "services/steam/AchievementCache.h"

#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Bytes = std::vector<uint8_t>;

std::string OutFolder;

void Put(const std::string& target, const std::string& name, const void* data, size_t size)
{
    const std::filesystem::path folder = std::filesystem::path(OutFolder) / target;
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void Put(const std::string& target, const std::string& name, const Bytes& bytes)
{
    Put(target, name, bytes.data(), bytes.size());
}

void Put(const std::string& target, const std::string& name, const std::string& text)
{
    Put(target, name, text.data(), text.size());
}

Bytes Prefixed(std::initializer_list<uint8_t> head, const void* data, size_t size)
{
    Bytes b(head);
    b.insert(b.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return b;
}

// The body of the chunk tagged tag in a built package; empty when there is none.
Bytes ChunkBody(const Bytes& package, const char* tag)
{
    for (size_t at = 8; at + 8 <= package.size();)
    {
        uint32_t length;
        std::memcpy(&length, package.data() + at + 4, 4);
        if (length > package.size() - at - 8) break;
        if (std::memcmp(package.data() + at, tag, 4) == 0)
            return Bytes(package.begin() + long(at + 8), package.begin() + long(at + 8 + length));
        at += 8 + length;
    }
    return {};
}

// Where the chunk tagged tag starts in a built package and how long its body is; zero
// length when there is none.
std::pair<uint32_t, uint32_t> ChunkAt(const Bytes& package, const char* tag)
{
    for (size_t at = 8; at + 8 <= package.size();)
    {
        uint32_t length;
        std::memcpy(&length, package.data() + at + 4, 4);
        if (length > package.size() - at - 8) break;
        if (std::memcmp(package.data() + at, tag, 4) == 0) return {static_cast<uint32_t>(at + 8), length};
        at += 8 + length;
    }
    return {0, 0};
}

// Every piece of source text a package carries.
std::vector<std::string> Sources(const CPackageWriter& w)
{
    std::vector<std::string> texts;
    auto add = [&](const PackageCodeSlot& slot)
    {
        if (!slot.source.empty()) texts.push_back(slot.source);
    };
    for (const PackageScript& s : w.scripts)
        add(s.code);
    for (const PackageObject& o : w.objects)
        for (const PackageEvent& e : o.events)
            add(e.code);
    for (const PackageRoom& r : w.rooms)
    {
        add(r.creation);
        for (const PackageInstance& i : r.instances)
            add(i.creation);
    }
    for (const PackageTimeline& t : w.timelines)
        for (const auto& m : t.moments)
            add(m.second);
    return texts;
}

PackageEvent Event(int type, int subtype, const std::string& source, int code = -1)
{
    PackageEvent e;
    e.type = type;
    e.subtype = subtype;
    e.code.source = source;
    e.code.code = code;
    return e;
}

// Source text: parents, several event kinds, a timeline, constants and two rooms.
CPackageWriter SourcePackage()
{
    CPackageWriter w;
    w.projectName = w.displayName = "Seeds";
    w.constants = {{"LIMIT", "10"}, {"TITLE", "\"seeds\""}};
    w.scripts.push_back({"add_two", {"return argument0 + argument1;\n", -1}});
    w.scripts.push_back({"count_to", {"var n = 0;\nwhile (n < argument0) n += 1;\nreturn n;\n", -1}});
    PackageObject base;
    base.name = "obj_base";
    base.events.push_back(Event(0, 0, "hp = LIMIT;\nalarm[0] = 2;\n"));
    base.events.push_back(Event(2, 0, "hp -= 1;\nif (hp > 0) alarm[0] = 2;\n"));
    PackageObject child;
    child.name = "obj_child";
    child.parent = 0;
    child.solid = true;
    child.depth = -5;
    child.events.push_back(Event(3, 0, "x += 1;\nif (x > room_width) x = 0;\n"));
    child.events.push_back(Event(4, 0, "with (other) { hspeed = -hspeed; }\n"));
    child.events.push_back(Event(8, 0, "draw_text(x, y, string(hp));\n"));
    w.objects = {base, child};
    PackageRoom first;
    first.name = "rm_first";
    first.caption = "First";
    first.speed = 60;
    first.creation.source = "global.score = add_two(1, 2);\n";
    PackageInstance a;
    a.object = 1;
    a.x = 32;
    a.creation.source = "hspeed = 2;\n";
    PackageInstance b = a;
    b.id = 100002;
    b.x = 96;
    first.instances = {a, b};
    PackageRoom second;
    second.name = "rm_second";
    second.persistent = true;
    w.rooms = {first, second};
    PackageTimeline t;
    t.name = "tl_seed";
    t.moments = {{0, {"show_debug_message(\"start\");\n", -1}}, {30, {"room_goto_next();\n", -1}}};
    w.timelines = {t};
    return w;
}

struct Listing
{
    const char* name;
    const char* text;
};

const Listing Listings[] = {
    {"arithmetic", "push.e 7\n push.d 1.5\n add.d.i\n conv.d.v\n popz.v\n exit.i\n"},
    {"branches", "top:\n push.e 1\n bt top\n b end\n push.d 1.5\nend:\n exit.i\n"},
    {"strings", "push.s \"seed\"\n push.s \"text\"\n add.s.s\n popz.s\n exit.i\n"},
};

// Byte code: the listings as code entries, given to an object's events and a script.
CPackageWriter ByteCodePackage()
{
    CPackageWriter w;
    w.projectName = w.displayName = "SeedCode";
    w.byteCode = true;
    for (const Listing& l : Listings)
    {
        AssembledCode code = Assembler_Assemble(l.text);
        if (!code.ok)
        {
            std::fprintf(stderr, "make_fuzz_seeds: listing %s: %s\n", l.name, code.error.c_str());
            std::exit(1);
        }
        w.code.push_back({l.name, code.words, {}, {}});
    }
    w.scripts.push_back({"scr_code", {"", 2}});
    PackageObject o;
    o.name = "obj_code";
    o.events.push_back(Event(0, 0, "", 0));
    o.events.push_back(Event(3, 0, "", 1));
    w.objects = {o};
    PackageRoom r;
    r.name = "rm_code";
    PackageInstance i;
    r.instances = {i};
    w.rooms = {r};
    return w;
}

// The debug side file for the byte-code package: a line table ({code offset, text offset}
// pairs) and the source text of every code entry.
Bytes SideFile(const CPackageWriter& w)
{
    std::vector<uint32_t> words = {0x4D524F46, 0}; // FORM and its size
    const uint32_t n = static_cast<uint32_t>(w.code.size());
    auto at = [&]() { return static_cast<uint32_t>(words.size() * 4); };
    // DBGI: count, the record offsets, then the records {word count; pairs}.
    words.push_back(0x49474244);
    const size_t dbgiSize = words.size();
    words.push_back(0);
    const size_t dbgiStart = words.size();
    words.push_back(n);
    const size_t dbgiTable = words.size();
    words.resize(words.size() + n);
    for (uint32_t i = 0; i < n; ++i)
    {
        words[dbgiTable + i] = at();
        words.push_back(4);
        words.insert(words.end(), {0, 0, 8, 9});
    }
    words[dbgiSize] = static_cast<uint32_t>((words.size() - dbgiStart) * 4);
    // SCPT: count, the record offsets, the records {text offset}, then the texts.
    words.push_back(0x54504353);
    const size_t scptSize = words.size();
    words.push_back(0);
    const size_t scptStart = words.size();
    words.push_back(n);
    const size_t scptTable = words.size();
    words.resize(words.size() + 2 * n);
    std::vector<std::pair<size_t, std::string>> texts;
    for (uint32_t i = 0; i < n; ++i)
    {
        words[scptTable + i] = static_cast<uint32_t>((scptTable + n + i) * 4);
        texts.push_back(
            {scptTable + n + i, std::string("#line ") + Listings[i].name + " 1\n" + Listings[i].text});
    }
    Bytes bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    for (auto& [slot, text] : texts)
    {
        const uint32_t offset = static_cast<uint32_t>(bytes.size());
        std::memcpy(bytes.data() + slot * 4, &offset, 4);
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
    }
    while (bytes.size() % 4)
        bytes.push_back(0);
    const uint32_t scpt = static_cast<uint32_t>(bytes.size() - scptStart * 4);
    std::memcpy(bytes.data() + scptSize * 4, &scpt, 4);
    const uint32_t body = static_cast<uint32_t>(bytes.size() - 8);
    std::memcpy(bytes.data() + 4, &body, 4);
    return bytes;
}

// A zip archive of (name, contents) entries, read back as bytes; files are stored or
// deflated as asked.
Bytes Archive(const std::vector<std::pair<std::string, std::string>>& entries, int method = ZIP_CM_DEFAULT)
{
    const std::string path = OutFolder + "/.archive.zip";
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (z == nullptr) std::exit(1);
    for (const auto& [name, data] : entries)
    {
        if (!name.empty() && name.back() == '/')
        {
            zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8);
            continue;
        }
        zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
        const zip_int64_t index = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0 || zip_set_file_compression(z, static_cast<zip_uint64_t>(index), method, 0) != 0)
            std::exit(1);
    }
    if (zip_close(z) != 0) std::exit(1);
    std::ifstream in(path, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: make_fuzz_seeds <out folder> <demo folder>\n");
        return 2;
    }
    OutFolder = argv[1];
    CPackageWriter demo;
    std::string error;
    if (!PackageManifest_Read(argv[2], demo, error))
    {
        std::fprintf(stderr, "make_fuzz_seeds: %s\n", error.c_str());
        return 1;
    }
    const CPackageWriter source = SourcePackage(), code = ByteCodePackage();
    const std::vector<std::pair<std::string, const CPackageWriter*>> packages = {
        {"demo", &demo}, {"source", &source}, {"code", &code}};

    {
        // A font record with glyphs and kerning pairs, its offsets placed as the fuzz target
        // places the chunk: directly after the container and chunk headers.
        CPackageWriter fonts;
        fonts.chunks = {"FONT", "STRG"};
        PackageFont font;
        font.name = "fnt";
        font.face = "Face";
        font.glyphs = {
            {32, 0, 0, 0, 8, 4, 0, {}}, {65, 0, 0, 5, 8, 6, 0, {{66, -1}}}, {66, 5, 0, 5, 8, 6, 1, {}}};
        fonts.fonts.push_back(font);
        const Bytes bytes = fonts.Build();
        Put("FontChunkFuzz", "font", Bytes(bytes.begin() + 16, bytes.end()));
    }
    {
        // Extension packages placed as the target places the chunk: directly after the
        // container and chunk headers. One native file with init and final functions and
        // every argument kind, an other-platform file, an empty package and the tool's package.
        CPackageWriter ext;
        ext.chunks = {"EXTN", "STRG"};
        PackageExtensionFile native;
        native.fileName = "native.dll";
        native.initName = "ext_init";
        native.finalName = "ext_final";
        native.functions = {{"ext_init", "nt_init", 0, 0, 2, {}},
                            {"ext_concat", "nt_concat", 1, 0, 1, {1, 1}},
                            {"ext_sum", "nt_sum16", 2, 1, 2, std::vector<int>(20, 2)}};
        PackageExtensionFile other;
        other.kind = 4;
        other.functions = {{"ext_other", "", 3, 0, 2, {2}}};
        ext.extensions = {
            {"Folder", "Package", "third", {native, other, {}}}, {}, {"QuibGames", "Tool", "", {}}};
        const Bytes bytes = ext.Build();
        Put("ExtensionChunkFuzz", "packages", Bytes(bytes.begin() + 16, bytes.end()));
    }
    std::vector<std::string> texts;
    for (const auto& [name, writer] : packages)
    {
        const Bytes bytes = writer->Build();
        const uint8_t codeFlag = writer->byteCode ? 4 : 0;
        Put("GameDataFuzz", name + ".win", bytes);
        // The chunk reader and byte-code flag in the low bits, format version 14 above them.
        for (uint8_t reader = 0; reader < 4; ++reader)
            Put("WorldChunksFuzz", name + "-" + std::to_string(reader),
                Prefixed({static_cast<uint8_t>(reader | codeFlag | (14 << 3))}, bytes.data(), bytes.size()));
        Put("PathChunkFuzz", name, ChunkBody(bytes, "PATH"));
        Put("FontChunkFuzz", name, ChunkBody(bytes, "FONT"));
        for (const std::string& t : Sources(*writer))
            texts.push_back(t);
    }
    for (size_t i = 0; i < texts.size(); ++i)
    {
        Put("ScriptSourceFuzz", "text-" + std::to_string(i), texts[i]);
        // From a string and from a file, with two orders of reads.
        Put("TextFileFuzz", "text-" + std::to_string(i),
            Prefixed({static_cast<uint8_t>(i & 1), 0, 1, 2, 3, 4, 2, 0, 1}, texts[i].data(),
                     texts[i].size()));
    }
    for (const Listing& l : Listings)
        Put("ByteCodeFuzz", l.name, Assembler_Assemble(l.text).Bytes());
    Put("DebugSideFileFuzz", "code.qbdebug", SideFile(code));

    const std::string options[] = {
        "; options\n[DEFAULT]\nOrientLandscape=0\nOrientPortrait=1\nDebug=1\nTrace=0\n",
        "[DEFAULT]\r\nNewDebugger=1\r\ndebugIP=127.0.0.1:6502\r\n[OTHER]\r\nkey = value\r\n",
    };
    for (size_t i = 0; i < std::size(options); ++i)
    {
        Put("OptionsIniFuzz", "options-" + std::to_string(i), options[i]);
        Put("IniParseFuzz", "options-" + std::to_string(i), options[i]);
        Put("TextFileFuzz", "options-" + std::to_string(i),
            Prefixed({1, 2, 2, 1, 0, 3, 2, 4, 2}, options[i].data(), options[i].size()));
    }

    // High-score files: a full table with names of every padding, and damaged copies.
    Highscore_Init();
    for (const char* n : {"a", "ab", "abc", "abcd", "abcde", "\xc3\xa9t\xc3\xa9"})
        Highscore_Add(n, int32_t(std::strlen(n)) * 100);
    Highscore_Add(nullptr, 7);
    const std::vector<uint8_t> table = Highscore_Serialise();
    Put("HighscoreFileFuzz", "table", table.data(), table.size());
    Put("HighscoreFileFuzz", "cut", table.data(), table.size() / 2);
    std::vector<uint8_t> shortRows(table.begin(), table.begin() + long(table.size() / 2));
    shortRows[4] = uint8_t(shortRows.size()); // a length that agrees, rows that run past it
    shortRows[5] = shortRows[6] = shortRows[7] = 0;
    Put("HighscoreFileFuzz", "short-rows", shortRows.data(), shortRows.size());
    std::vector<uint8_t> overlong = table;
    overlong[8] = 0xFF;
    Put("HighscoreFileFuzz", "overlong-name", overlong.data(), overlong.size());
    Highscore_Init();

    const std::string models[] = {
        "100\r\n3\r\n0     4.0000     0.0000     0.0000     0.0000     0.0000     0.0000     0.0000     "
        "0.0000"
        "     0.0000     0.0000\r\n2     1.0000     2.0000     3.0000     0.0000     0.0000     0.0000     "
        "0.0000"
        "     0.0000     0.0000     0.0000\r\n1     0.0000     0.0000     0.0000     0.0000     0.0000     "
        "0.0000"
        "     0.0000     0.0000     0.0000     0.0000\r\n",
        "100\n2\n11 0 0 0 10 10 10 1 1 1 24\n13 0 0 0 5 5 5 1 1 8 0\n",
        "100\n4\n10 0 0 0 1 1 1 1 1 0 0\n3 1 2 3 255 1 0 0 0 0 0\n14 0 0 0 4 3 2 1 1 0 0\n15 0 0 0 1 1 1 1 1 "
        "0 0\n",
    };
    for (size_t i = 0; i < std::size(models); ++i)
        Put("ModelFileFuzz", "model-" + std::to_string(i), models[i]);

    const Bytes demoBytes = demo.Build();
    const std::string demoImage(demoBytes.begin(), demoBytes.end());
    Put("ZipEntriesFuzz", "demo.zip",
        Archive({{"data.win", demoImage}, {"scripts/", ""}, {"scripts/a.script", texts.front()}}));
    Put("ZipEntriesFuzz", "nested.zip",
        Archive({{"a/", ""}, {"a/b/", ""}, {"a/b/c.txt", "c"}, {"../up.txt", "x"}}));

    // Every zip kind through the archive reader: stored, deflated, folders and a name that
    // climbs out of the target folder.
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"data.win", demoImage.substr(0, 4096)}, {"sub/", ""}, {"sub/note.txt", "note note note note"}};
    Put("ZipArchiveFuzz", "stored.zip", Archive(entries, ZIP_CM_STORE));
    Put("ZipArchiveFuzz", "deflated.zip", Archive(entries, ZIP_CM_DEFLATE));
    Put("ZipArchiveFuzz", "nested.zip",
        Archive({{"a/", ""}, {"a/b/c.txt", "c"}, {"../up.txt", "x"}}, ZIP_CM_STORE));
    Put("ZipEntriesFuzz", "stored.zip", Archive(entries, ZIP_CM_STORE));

    // The sound chunks: the package itself, its first two words the chunk's offset and size.
    for (const char* tag : {"SOND", "AUDO", "AGRP"})
    {
        const auto [offset, length] = ChunkAt(demoBytes, tag);
        if (offset == 0) continue;
        Bytes image = demoBytes;
        std::memcpy(image.data(), &offset, 4);
        std::memcpy(image.data() + 4, &length, 4);
        Put("AudioChunksFuzz", tag, image);
    }
    {
        // An audio-group file: a FORM holding only AUDO, with entries for the target's three
        // sounds (the demo's tones, so they are real WAV files).
        CPackageWriter group;
        group.chunks = {"AUDO"};
        group.audio = demo.audio;
        group.audio.resize(3);
        Put("AudioGroupFileFuzz", "audiogroup1.dat", group.Build());
        group.audio.resize(1);
        Put("AudioGroupFileFuzz", "short.dat", group.Build());
    }
    {
        // Sprite and background chunks placed as the target places them: right after the
        // container and chunk headers, behind the byte that picks the kind.
        CPackageWriter sprites = demo;
        sprites.chunks = {"SPRT", "STRG"};
        const Bytes s = sprites.Build();
        Put("SpriteChunksFuzz", "sprites", Prefixed({0}, s.data() + 16, s.size() - 16));
        CPackageWriter backgrounds;
        backgrounds.backgrounds = {{"bg_one", false, false, false, -1}, {"bg_two", true, true, true, -1}};
        backgrounds.chunks = {"BGND", "STRG"};
        const Bytes b = backgrounds.Build();
        Put("SpriteChunksFuzz", "backgrounds", Prefixed({1}, b.data() + 16, b.size() - 16));
    }
    {
        // Vector sprite data behind the byte of flags: every format version, a fringed shape
        // with a run-length mask, gradients of both kinds, bitmaps of raw, palette and PNG
        // kinds filling shapes, and a clipping mask over two frames.
        const std::vector<VectorXY> square = {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
        for (int version : {4, 5, 6})
        {
            VectorSpriteDesc d = VectorSprite_Polygon(square, 0xFF2040A0u, 16, 16, version == 6);
            d.version = version;
            Bytes b = d.Build();
            b.insert(b.begin(), static_cast<uint8_t>(version == 6 ? 7 : 0));
            Put("VectorSpriteFuzz", "square-v" + std::to_string(version), b);
        }
        VectorSpriteDesc d = VectorSprite_Polygon(square, 0xFFFFFFFFu, 16, 16, false);
        d.shared = {1, 2, 3, 4};
        VectorSubShapeDesc& sub = d.items[0].subShapes[0];
        sub.lineColours = {0x80FF0000u};
        sub.meshes[0].lineStyle = 0;
        sub.meshes[0].lineVertices = {{0, 0}, {320, 0}, {320, 20}};
        sub.meshes[0].lineTriangles = {0, 1, 2};
        sub.meshes[0].lineFringeEdges = {0, 1};
        sub.meshes[0].lineFringeNormals = {{0, -0.5f}, {0, -0.5f}};
        const VectorSubShapeDesc base = sub; // sub moves as sub-shapes are added
        for (int kind : {0, 1})
        {
            VectorSubShapeDesc g = base;
            g.fills[0].type = 2;
            g.fills[0].gradientKind = kind;
            g.fills[0].stops = {{0, 0xFF000000u}, {128, 0x80FF8000u}, {255, 0xFFFFFFFFu}};
            g.fills[0].mapping = {20, 0, -16384, 0, 20, -16384};
            d.items[0].subShapes.push_back(g);
        }
        const SeedList images = Seeds_Images();
        Bytes png, jpeg;
        for (const auto& [name, bytes] : images)
        {
            if (name == "rgba-8.png") png = bytes;
            if (name == "colour.jpg") jpeg = bytes;
        }
        int id = 10;
        for (int kind : {6, 5, 3, 2})
        {
            VectorItemDesc bitmap;
            bitmap.kind = 2;
            bitmap.id = id;
            bitmap.bitmapKind = kind;
            bitmap.width = bitmap.height = 2;
            if (kind == 6) bitmap.partA = Bytes(16, 0x7F);
            if (kind == 5)
            {
                bitmap.partA = {0, 1, 0, 0, 1, 0, 0, 0};
                bitmap.partC = {255, 0, 0, 255, 0, 0, 255, 255};
            }
            if (kind == 3) bitmap.partA = png;
            if (kind == 2)
            {
                bitmap.partA = jpeg;
                // The alpha bytes as a zlib stream.
                const Bytes alpha(25, 0x80);
                Bytes packed(compressBound(alpha.size()));
                uLongf packedSize = packed.size();
                compress(packed.data(), &packedSize, alpha.data(), alpha.size());
                packed.resize(packedSize);
                bitmap.partB = packed;
            }
            d.items.push_back(bitmap);
            VectorItemDesc filled;
            filled.id = id + 1;
            filled.subShapes = {base};
            filled.subShapes[0].fills[0].type = 3;
            filled.subShapes[0].fills[0].bitmapKind = kind;
            filled.subShapes[0].fills[0].bitmapId = id;
            filled.subShapes[0].fills[0].mapping = {0.01f, 0, 0, 0, 0.01f, 0};
            d.items.push_back(filled);
            id += 2;
        }
        VectorFrameDesc clipped;
        VectorCommandDesc mask, inside, outside;
        mask.depth = 2;
        mask.clipDepth = 5;
        inside.item = 2;
        inside.depth = 3;
        inside.multiply[0] = 128;
        inside.add[3] = -40;
        outside.item = 4;
        outside.depth = 6;
        outside.placement = {0.5f, 0.2f, 100, -0.2f, 0.5f, 50};
        clipped.commands = {mask, inside, outside};
        d.frames.push_back(clipped);
        Bytes b = d.Build();
        b.insert(b.begin(), uint8_t{4});
        Put("VectorSpriteFuzz", "fills-and-clipping", b);
    }
    {
        // Buffers of every kind: typed data, a base64 text and a zlib block for the stream.
        const std::string base64 = "c2VlZCBieXRlcyBmb3IgdGhlIGJ1ZmZlcg==";
        const std::string plain = "a stream compressed with zlib, read back by the memory stream";
        Bytes packed(compressBound(plain.size()));
        uLongf packedSize = packed.size();
        compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(plain.data()), plain.size());
        packed.resize(packedSize);
        for (uint8_t kind = 0; kind < 6; ++kind)
        {
            Bytes data = {kind, static_cast<uint8_t>(kind * 2), 1, 2, 0, 0, 0, 0};
            const double real = 2.5;
            const int32_t word = -7;
            data.insert(data.end(), reinterpret_cast<const uint8_t*>(&real),
                        reinterpret_cast<const uint8_t*>(&real) + 8);
            data.insert(data.end(), reinterpret_cast<const uint8_t*>(&word),
                        reinterpret_cast<const uint8_t*>(&word) + 4);
            data.insert(data.end(), base64.begin(), base64.end());
            data.push_back(0);
            if (kind == 0) data.insert(data.end(), packed.begin(), packed.end());
            Put("BufferLoadFuzz", "kind-" + std::to_string(kind), data);
        }
    }
    // Position-colour-texture vertices in a grow buffer and a wrap buffer, a whole range and
    // one cut past the end.
    for (uint8_t kind = 0; kind < 2; ++kind)
    {
        Bytes data = {3, 1, 4, 1, 4, 1, 2, kind, 1, 3, 1, 2};
        for (int v = 0; v < 4; ++v)
        {
            const float xyz[3] = {static_cast<float>(v), 2.0f, 3.0f};
            data.insert(data.end(), reinterpret_cast<const uint8_t*>(xyz),
                        reinterpret_cast<const uint8_t*>(xyz) + 12);
            for (int i = 0; i < 8; ++i)
                data.push_back(static_cast<uint8_t>(v * 8 + i));
        }
        if (kind == 1) data[9] = 9;
        Put("VertexBufferConvertFuzz", "vertices-" + std::to_string(kind), data);
    }
    // One plain shader record and one with the extension's programs (offsets from the image's
    // start, which is 16 bytes before the chunk).
    {
        const char vs[] = "float4 main(float4 p : POSITION) : POSITION { return p; }";
        const char ps[] = "float4 main() : COLOR0 { return 1; }";
        std::vector<uint32_t> words = {2, 28, 76};
        words.insert(words.end(), {0, 0, 0, 0, 0, 0, 200, 200 + sizeof vs, 0, 0, 1, 200});
        words.insert(words.end(), {200, 0x80000001u, 0, 0, 0, 0, 200, 200 + sizeof vs, 0, 0, 0, 2, 16, 8});
        words.insert(words.end(), {0, 0, 0, 0, 0, 0, 200, 0, 200});
        Bytes chunk(reinterpret_cast<const uint8_t*>(words.data()),
                    reinterpret_cast<const uint8_t*>(words.data()) + words.size() * 4);
        chunk.resize(200 - 16, 0);
        chunk.insert(chunk.end(), vs, vs + sizeof vs);
        chunk.insert(chunk.end(), ps, ps + sizeof ps);
        Put("ShaderChunkFuzz", "two-records", chunk);
    }
    Put("ShaderTextFuzz", "vertex",
        std::string("\0float4x4 m; float4 main(float4 p : POSITION) : POSITION { return mul(m, p); }", 78));
    Put("ShaderTextFuzz", "pixel",
        std::string("\1sampler2D t; float3 a[2]; float4 main(float2 uv : TEXCOORD0) : COLOR0 "
                    "{ return tex2D(t, uv) + float4(a[1], 0); }"));
    const std::pair<const char*, SeedList> families[] = {
        {"ImageDecodeFuzz", Seeds_Images()},
        {"ValueDeserialiseFuzz", Seeds_StoredValues()},
        {"SavedVariablesFuzz", Seeds_VariableLists()},
        {"SavedGameFuzz", Seeds_SavedGames()},
        {"DsTextFuzz", Seeds_DsTexts()},
        {"JsonDecodeFuzz", Seeds_JsonTexts()},
    };
    for (const auto& [target, seeds] : families)
        for (const auto& [name, bytes] : seeds)
            Put(target, name, bytes);

    using namespace std::string_literals;

    // Network receive paths: the first byte picks the path and the piece size.
    {
        auto framed = [](const std::string& payload)
        {
            std::string out = "\xde\xc0\xad\xde\x0c\x00\x00\x00"s;
            const uint32_t n = uint32_t(payload.size());
            out.append(reinterpret_cast<const char*>(&n), 4);
            return out + payload;
        };
        const std::string login = "\x31\x4e\x57\x4b\x5b\x7a\xe4\xc1\x10\x00\x00\x00\x00\x00\x00\x00"s;
        const std::string stream = framed("hello") + framed("") + "raw bytes" + framed(std::string(300, 'x'));
        const std::pair<const char*, std::string> inputs[] = {
            {"plain-whole", "\xfc"s + stream},
            {"plain-split", "\x04"s + stream},
            {"client-login", "\x21"s + login + stream},
            {"client-bad-login", "\x21"s + framed("no login")},
            {"client-connected", "\x0a"s + stream},
            {"oversized", "\x00"s + "\xde\xc0\xad\xde\x0c\x00\x00\x00\xff\xff\xff\x7f"s + "tail"},
            {"datagrams", "\x1f"s + framed("dgram") + "plain datagram"},
        };
        for (const auto& [name, bytes] : inputs)
            Put("NetReceiveFuzz", name, bytes);
    }

    // Remote debugger requests: the first byte picks the piece size; then whole requests of
    // every command, a batch, an evaluation, a request cut short and one with a bad header.
    {
        auto words = [](std::initializer_list<uint32_t> list)
        {
            std::string out;
            for (uint32_t w : list)
                out.append(reinterpret_cast<const char*>(&w), 4);
            return out;
        };
        auto request = [&](uint32_t command, const std::string& body) {
            return words({0xbe11c0de, 44, uint32_t(16 + body.size()), command}) + body;
        };
        const std::string evalCode = words({0xc0030000, 0, 0x40590000, 0x45030000, 0xa0000000u | 100000});
        const std::string evaluate = words({1, 7, 6}) + "watch"s + '\0' + words({uint32_t(evalCode.size())}) +
                                     evalCode + words({1, 3}) + "hp"s + '\0' + words({1, 12, 0, 1, 2}) +
                                     "s"s + '\0' + words({0});
        const std::string session =
            request(1, words({7, 3})) + request(2, "") + request(3, "") + request(10, words({0x7f})) +
            request(6, words({1})) + request(4, "") + request(8, words({0, 2, 0, 1, 4, 1, 1, 0})) +
            request(11, words({1, 1, 0, 0xffffffff})) + request(12, words({2, 0, 0, 0xffffffff, 5, 3, 2})) +
            request(15, words({1, 0, 7})) + request(16, words({0, 0, 0, 0, 0, 0, 0})) +
            request(17, words({1, 1, 1})) + request(14, "") + request(13, "") +
            request(7, words({2, 100000, 100001}));
        const std::pair<const char*, std::string> inputs[] = {
            {"session-whole", "\xff"s + session},
            {"session-split", "\x01"s + session},
            {"batch", "\x10"s + request(18, words({2, 1, 7, 0, 10, 0x7f}))},
            {"evaluate", "\x20"s + request(9, evaluate)},
            {"cut-body", "\x05"s + request(12, words({40, 0, 0}))},
            {"bad-header", "\x05"s + words({0xbe11c0de, 45, 16, 1})},
        };
        for (const auto& [name, bytes] : inputs)
            Put("DebugRequestFuzz", name, bytes);
    }

    // Achievement cache files: whole records of each kind, an empty file, and a cut last record.
    {
        float fifty = 50.0f;
        uint32_t bits = 0;
        memcpy(&bits, &fifty, 4);
        const Bytes two = AchievementCache_Encode({{1, "ach_first", 100}, {2, "lb_scores", bits}});
        Put("AchievementCacheFuzz", "two-records", two);
        Put("AchievementCacheFuzz", "empty", Bytes{});
        Put("AchievementCacheFuzz", "cut", Bytes(two.begin(), two.end() - 2));
        Put("AchievementCacheFuzz", "odd-kind", AchievementCache_Encode({{7, "", 0}, {3, "x", bits}}));
    }

    // Skeleton and atlas texts: the tests' figure, a text followed by other bytes as in a
    // package, and a rotated region with a second page.
    Put("SkeletonJsonFuzz", "figure", std::string(SKELETON_JSON));
    Put("SkeletonJsonFuzz", "figure-then-atlas", std::string(SKELETON_JSON) + SKELETON_ATLAS);
    Put("SkeletonJsonFuzz", "one-bone", std::string(R"({"bones": [{"name": "root", "scaleX": -1}]})"));
    Put("SkeletonAtlasFuzz", "figure", std::string(SKELETON_ATLAS));
    Put("SkeletonAtlasFuzz", "two-pages",
        std::string("a.png\nsize: 32, 32\nbody\n  rotate: true\n  xy: 1, 2\n  size: 8, 4\n  orig: 9, 5\n"
                    "  offset: 1, 1\n  index: 3\n\nb.png\nsize: 8,8\nflag\n  xy: 0, 0\n  size: 8, 8\n"));
    // A package sprite chunk holding a skeleton sprite record (its page PNG left out).
    {
        CPackageWriter figure;
        PackageSprite s;
        s.name = "spr_figure";
        s.skeletonJson = SKELETON_JSON;
        s.skeletonAtlas = SKELETON_ATLAS;
        figure.sprites = {s};
        figure.chunks = {"SPRT", "STRG"};
        const Bytes b = figure.Build();
        Put("SpriteChunksFuzz", "skeleton", Prefixed({0}, b.data() + 16, b.size() - 16));
    }

    const std::string lines[] = {
        "-game data.win -debugoutput log.txt -noaudio -inawindow"s,
        "-game \"my game.win\" -exit other.win -profiledump dump.txt 5 kwplayer://a=1/"s,
        "-game\0data.win\0levels@one.txt\0a@b@c.txt\0-record\0input.rec"s,
        "@lead.txt\0tail@\0a@@b\0.@x\0..@y"s,
    };
    for (size_t i = 0; i < std::size(lines); ++i)
        Put("CommandLineFuzz", "line-" + std::to_string(i), lines[i]);
    return 0;
}
