// Builds a complete game-data file from a description, for tests and the
// package tool. Source-text mode puts every piece of code in as text (no CODE
// chunk); byte-code mode takes code entries of words with their variable and
// function references and threads the VARI and FUNC chains through them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A reference from an instruction word of a code entry to a variable or function.
struct PackageCodeRef
{
    std::string name;
    uint32_t word;         // index of the instruction word; its operand is the next word
    uint32_t kindBits = 0; // variables: the operand's top three bits
};

struct PackageCode
{
    std::string name;
    std::vector<uint32_t> words;
    std::vector<PackageCodeRef> variables, functions;
};

// A piece of code: source text in source-text mode, a CODE entry index in
// byte-code mode (-1 none).
struct PackageCodeSlot
{
    std::string source;
    int code = -1;
};

struct PackageScript
{
    std::string name;
    PackageCodeSlot code;
};

struct PackageEvent
{
    int type = 0;
    int subtype = 0;
    PackageCodeSlot code;
};

// An object's physics block (format version 6 and later; friction, awake and kinematic from 9).
struct PackageObjectPhysics
{
    bool enabled = false, sensor = false;
    int shape = 0; // 0 circle, 1 box, 2 polygon
    float density = 0.5f, restitution = 0.1f;
    int group = 0;
    float linearDamping = 0, angularDamping = 0, friction = 0.2f;
    bool awake = true, kinematic = false;
    std::vector<std::pair<float, float>> points;
};

struct PackageObject
{
    std::string name;
    int sprite = -1;
    bool visible = true;
    bool solid = false;
    int depth = 0;
    bool persistent = false;
    int parent = -100;
    int mask = -1;
    std::vector<PackageEvent> events;
    PackageObjectPhysics physics;
};

struct PackageInstance
{
    int x = 0, y = 0;
    int object = 0;
    int id = 100001;
    PackageCodeSlot creation;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFF;
    float angle = 0;
};

// A room's background slot (at most 8) and tile.
struct PackageRoomBackground
{
    bool visible = true, foreground = false;
    int background = 0;
    int x = 0, y = 0;
    bool htiled = true, vtiled = true;
    int hspeed = 0, vspeed = 0;
    bool stretch = false;
};

struct PackageTile
{
    int x = 0, y = 0, background = 0, left = 0, top = 0, width = 1, height = 1, depth = 0, id = 10000001;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFF;
};

struct PackageRoom
{
    std::string name;
    std::string caption;
    int width = 640, height = 480;
    int speed = 30;
    bool persistent = false;
    uint32_t colour = 0;
    bool showColour = true;
    PackageCodeSlot creation;
    std::vector<PackageInstance> instances;
    std::vector<PackageRoomBackground> backgrounds;
    std::vector<PackageTile> tiles;
    // The physics world the room starts with (format version 6 and later).
    bool physics = false;
    float gravityX = 0, gravityY = 10, pixelsToMetres = 0.1f;
};

// A SPRT record: frames are indices into texturePages (-1 for a missing frame); masks are
// width x height bytes each, non-zero solid, packed into bit rows by the writer.
struct PackageSprite
{
    std::string name;
    int width = 1, height = 1;
    int left = 0, right = 0, bottom = 0, top = 0;
    bool transparent = true, smooth = false, preload = true;
    int bboxMode = 0;
    bool precise = false;
    int xorigin = 0, yorigin = 0;
    std::vector<int> frames;
    std::vector<std::vector<uint8_t>> masks;
    // When not empty: the record takes the extended form of a vector sprite carrying these
    // bytes (VectorSpriteDesc::Build), and frames and masks are not written.
    std::vector<uint8_t> vector;
    // A skeleton sprite (kind 2) when skeletonJson is not empty: the skeleton and atlas texts
    // are written scrambled as the runner unscrambles them, the atlas page's PNG plain; frames
    // and masks are not written.
    std::string skeletonJson, skeletonAtlas;
    std::vector<uint8_t> skeletonPng;
    int skeletonPageWidth = 0, skeletonPageHeight = 0;
};

// A BGND record: page indexes texturePages, -1 for none.
struct PackageBackground
{
    std::string name;
    bool transparent = false, smooth = false, preload = false;
    int page = -1;
};

struct PackageTimeline
{
    std::string name;
    std::vector<std::pair<int, PackageCodeSlot>> moments;
};

// A texture-page entry: where a picture lies on a texture page.
struct PackageTexturePage
{
    int16_t x = 0, y = 0, width = 1, height = 1; // on the page
    int16_t targetX = 0, targetY = 0, targetWidth = 1, targetHeight = 1;
    int16_t untrimmedWidth = 1, untrimmedHeight = 1;
    int16_t page = 0; // texture index
};

// One SOND record; entry indexes the writer's audio entries (AUDO), -1 for none.
struct PackageSound
{
    std::string name;
    int kind = 0; // audio system: stream kind (0 plain); legacy: the sound kind
    std::string extension = ".wav";
    std::string fileName;
    int effects = 0;
    float volume = 1.0f;
    float pan = 0;
    int groupOrPreload = 0; // audio group (audio system) or preload flag (legacy)
    int entry = -1;
};

// One FONT record: glyph rectangles inside the texture-page entry texturePage (-1: none).
struct PackageFontGlyph
{
    uint16_t code = 32;
    int16_t x = 0, y = 0, width = 0, height = 0, shift = 0, offset = 0;
    std::vector<std::pair<uint16_t, int16_t>> kerning;
};
struct PackageFont
{
    std::string name;
    std::string face; // empty: no face name
    int size = 12;
    bool bold = false, italic = false;
    uint32_t packed = 32; // bits 0-15 the first code
    int last = 127;
    int texturePage = -1;
    float xscale = 1, yscale = 1;
    std::vector<PackageFontGlyph> glyphs;
};

// EXTN: packages of files of functions; an empty text is written as no text.
struct PackageExtensionFunction
{
    std::string name, externalName;
    int id = 0;
    int callingConvention = 0;
    int returnKind = 2;        // 1 string, else real
    std::vector<int> argKinds; // 1 string, else real; their count is the argument count
};
struct PackageExtensionFile
{
    std::string fileName, initName, finalName;
    int kind = 1; // 1 native library, 2 script source, 4 other
    std::vector<PackageExtensionFunction> functions;
};
struct PackageExtension
{
    std::string folderName, name, thirdText;
    std::vector<PackageExtensionFile> files;
};

struct CPackageWriter
{
    // GEN8
    int debugFlag = 1; // 0 would ask for the remote debugger
    int version = 14;
    std::string configName = "Default";
    std::string projectName = "Test";
    std::string displayName = "Test Game";
    int lastInstanceId = 100000, lastTileId = 10000000;
    int gameId = 0;
    int windowWidth = 640, windowHeight = 480;
    uint32_t infoFlags = 2;
    uint64_t featureBits = ~0ull;
    int steamAppId = 0;
    int debuggerPort = 6502;
    // Room order; empty means every room in index order.
    std::vector<int> roomOrder;

    // OPTN
    bool optionsNewForm = true;
    int optionsVersion = 2;
    uint32_t optionFlags = 0x10 | 0x200; // cursor shown, Alt+Enter
    uint32_t windowColour = 0x000000;
    std::vector<std::pair<std::string, std::string>> constants;

    std::vector<PackageExtension> extensions;

    bool byteCode = false;
    std::vector<PackageCode> code;
    std::vector<PackageScript> scripts;
    std::vector<PackageObject> objects;
    std::vector<PackageRoom> rooms;
    std::vector<PackageTimeline> timelines;
    std::vector<std::vector<uint8_t>> textures; // encoded images, one per texture page
    std::vector<PackageTexturePage> texturePages;
    std::vector<PackageSprite> sprites;
    std::vector<PackageBackground> backgrounds;
    // SOND records, AUDO entries (encoded sounds) and AGRP group names.
    std::vector<PackageSound> sounds;
    std::vector<std::vector<uint8_t>> audio;
    std::vector<std::string> audioGroups;
    // FONT records and the code table that ends the chunk (entry i is code i unless set).
    std::vector<PackageFont> fonts;
    std::vector<uint16_t> fontCodeTable;

    // The chunks written, in this order; the rest of the standard list is left out.
    std::vector<std::string> chunks = {"GEN8", "OPTN", "EXTN", "SOND", "AGRP", "SPRT", "BGND", "PATH",
                                       "SCPT", "SHDR", "FONT", "TMLN", "OBJT", "ROOM", "DAFL", "TPAG",
                                       "CODE", "VARI", "FUNC", "STRG", "TXTR", "AUDO"};

    std::vector<uint8_t> Build() const;
    bool WriteFile(const std::string& path) const;
};

// An event whose code is source text.
PackageEvent SourceEvent(int type, int subtype, const std::string& source);
// A game of one object with these events and one room, "rm_main" at `roomSpeed`, holding one
// instance of it (id 100001); the end-to-end tests add what else they need.
CPackageWriter OneInstanceGame(const char* objectName, std::vector<PackageEvent> events,
                               int roomSpeed = 1000);
