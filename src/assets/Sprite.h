// Sprites: equally sized frames with an origin, a bounding box, a bounding radius for
// culling and optional per-pixel collision masks, held in the sprite table by index.
//
// Frames of a sprite from the package are texture-page entries of the package (read by
// offset from the loaded image when drawn, so they carry the texture ids the page loader
// patched in); frames made at run time are pixel images of the sprite's own with one
// texture each and one own entry over it.
//
// Decisions:
// - The SPRT chunk is outside input: a record that does not fit the image, a frame count or
//   mask count whose data cannot lie in the image, or a size whose masks would not fit, fails
//   the load with its damage reported. An entry offset that does not name 22 bytes of the
//   image is a missing frame (drawing it prints its error line), like an offset of 0.
// - Vector records (the extended form, kind 1) carry their data from +72 to the end of the
//   image at most; damaged vector data fails the load with its reason (VectorSprite.h).
// - Skeleton records (kind 2) hold their skeleton (assets/skeleton/SkeletonSprite.h); any
//   other extended kind is read as a sprite of its kind without frames or masks.
// - The automatic bounding box of a sprite without frame images keeps the box it has.
// - Masks are built once per sprite (at load, or when a run-time sprite is made or changed)
//   and the collision tests only read them.
#pragma once

#include "data/package/ImageView.h"
#include "render/TextureTable.h"

#include <cstdint>
#include <string>
#include <vector>

struct VectorSprite;
struct VectorMaskData;
class CSkeletonSprite;

// One frame image: 0xAARRGGBB pixels, rows top first.
struct SpritePixels
{
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;

    // The bounds of the pixels whose alpha is not 0; false when there is none.
    bool OpaqueBounds(int* left, int* top, int* right, int* bottom) const;

    // Image editing of run-time frames (SpritePixels.cpp).
    // A copy of (x, y, w, h) of source; pixels outside the source are transparent black.
    void InitSubRect(const SpritePixels& source, int x, int y, int w, int h);
    // Opaque pixels from 0xAARRGGBB words, alpha dropped unless keepAlpha; then the colour key
    // of the bottom-left pixel when removeBackground, and edge smoothing after it when smooth.
    void InitFromWords(const uint32_t* words, int w, int h, bool keepAlpha, bool removeBackground,
                       bool smooth);
    void InitFilled(int w, int h, uint32_t colourBGR);
    void InitGradient(int w, int h, uint32_t colour1, uint32_t colour2, int kind);
    void RemoveBackground();
    void SmoothEdges();
    void Resize(int w, int h);
    // alpha = min(own alpha, the other's brightness) over the part both images have.
    void SetAlphaFrom(const SpritePixels& other);
};

// width x height bytes, 1 solid.
struct SpriteMask
{
    std::vector<uint8_t> bytes;
};

enum SpriteKind : int
{
    SPRITE_BITMAP = 0,
    SPRITE_VECTOR = 1,
    SPRITE_SKELETON = 2
};

// A room rectangle or frame rectangle, inclusive edges.
struct SpriteRect
{
    int left, top, right, bottom;
};

class CSprite
{
  public:
    int bboxMode = 0; // 0 automatic, 1 full image, 2 manual
    int bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
    int frameCount = 0;
    int width = 1, height = 1;
    int xOrigin = 0, yOrigin = 0;
    int boundingRadius = 0;
    bool precise = true;
    bool masksBuilt = false;
    bool transparent = true;
    bool smooth = false;
    bool preload = true;
    int kind = SPRITE_BITMAP;
    int index = 0;
    const char* name = nullptr; // the table's text for the slot

    std::vector<SpriteMask> masks;
    std::vector<SpritePixels> frames;         // run-time frames only
    std::vector<int> textures;                // one per frame image, -1 when freed
    std::vector<TexturePageEntry> ownEntries; // over the textures above
    std::vector<uint32_t> packageEntries;     // image offsets of the package's entries (0: none)
    bool sharesPackageEntries = false;        // a copy that draws from the source's package entries
    // Skeleton sprites (assets/skeleton/SpriteSkeleton.cpp): the owned skeleton, null otherwise.
    CSkeletonSprite* skeleton = nullptr;
    bool LoadSkeletonRecord(const CImageView& image, uint32_t at);
    // A path ending in ".json" (case aside) loads as skeleton data; false, the sprite as it was,
    // for any other path or a skeleton that does not load.
    bool LoadSkeletonFile(const char* path);
    // Moves the skeleton of a sprite loaded aside into this one (sprite_replace).
    void TakeSkeleton(CSprite& loaded);
    void FreeSkeleton();
    void DrawSkeletonSprite(int frame, float x, float y, float xscale, float yscale, float angle,
                            uint32_t colour, float alpha) const;

    CSprite() = default;
    ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    void Clear();
    // From one SPRT record at offset of the image; false when the record is damaged.
    bool LoadFromChunk(const CImageView& image, uint32_t offset);

    bool HoldsPackageEntries() const { return !packageEntries.empty(); }
    bool HasFrameImages() const { return !frames.empty(); }
    // The frame index taken into 0..frameCount - 1 (frameCount must be above 0).
    int WrapFrame(int frame) const;
    // The entry a frame draws with; false when it has none.
    bool FrameEntry(int frame, TexturePageEntry* out) const;
    // sprite_get_texture: a page handle, a texture id, or -1.
    int64_t GetTexture(int frame) const;

    void ComputeBoundingRadius();
    void ComputeBoundingBox();
    void SetBoundingBox(int left, int top, int right, int bottom);
    void SetBoundingBoxMode(int mode);
    void SetPrecise(bool flag);

    // Textures and own entries from the frame images (run-time sprites).
    void FreeTextures();
    void CreateTextures();
    void InitLocalTPE();

    // Masks (SpriteMask.cpp).
    void FreeMasks();
    void CreateMask();
    void CreateCollisionMask(bool separate, int boxMode, SpriteRect box, int maskKind, int tolerance);
    // The mask a frame tests with, or null when masks are not built.
    const SpriteMask* MaskFor(int frame) const;
    bool PreciseCollision(int frame1, SpriteRect box1, int x1, int y1, float xscale1, float yscale1,
                          float angle1, const CSprite* sprite2, int frame2, SpriteRect box2, int x2, int y2,
                          float xscale2, float yscale2, float angle2) const;
    bool CollisionPoint(int frame, int x, int y, float xscale, float yscale, float angle, int px,
                        int py) const;
    bool CollisionRectangle(int frame, SpriteRect box, int x, int y, float xscale, float yscale, float angle,
                            SpriteRect rect) const;
    bool CollisionEllipse(int frame, SpriteRect box, int x, int y, float xscale, float yscale, float angle,
                          SpriteRect rect) const;
    bool CollisionLine(int frame, SpriteRect box, int x, int y, float xscale, float yscale, float angle,
                       int x1, int y1, int x2, int y2) const;

    // Run-time frames (SpriteRuntime.cpp).
    bool LoadFromFile(const char* path, int frames, bool precise, bool transparent, bool smooth, int xorigin,
                      int yorigin, bool keepAlpha);
    bool LoadFromData(const uint8_t* data, uint32_t size, int frames, bool precise, bool transparent,
                      bool smooth, int xorigin, int yorigin, bool keepAlpha);
    void InitFromPixels(const uint32_t* pixels, int width, int height, int frames, bool precise,
                        bool transparent, bool smooth, int xorigin, int yorigin, bool keepAlpha);
    void InitFromImage(const uint32_t* pixels, int width, int height, bool precise, bool transparent,
                       bool smooth, bool preload, int xorigin, int yorigin, bool keepAlpha);
    bool AddFrameFromImage(const uint32_t* pixels, int width, int height, bool transparent, bool smooth,
                           bool keepAlpha);
    void Assign(const CSprite& source);
    bool ReadBackFrames();
    void Merge(const CSprite& source);
    void SetAlphaFromSprite(const CSprite& source);
    // A copy of a frame image; false for a frame outside the sprite or without pixels.
    bool GetFrameImage(int frame, SpritePixels* out) const;

    // Drawing (SpriteDraw.cpp): angles in degrees, colours 0xBBGGRR.
    void Draw(int frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
              float alpha) const;
    void DrawSimple(int frame, float x, float y) const;
    void DrawPart(int frame, float left, float top, float width, float height, float x, float y, float xscale,
                  float yscale, uint32_t colour, float alpha) const;
    void DrawGeneral(int frame, float left, float top, float width, float height, float x, float y,
                     float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                     uint32_t c4, float alpha) const;
    void DrawStretched(int frame, float x, float y, float width, float height, uint32_t colour,
                       float alpha) const;
    void DrawTiled(int frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                   float regionLeft, float regionTop, float regionWidth, float regionHeight, uint32_t colour,
                   float alpha) const;
    void DrawPos(int frame, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 uint32_t colour, float alpha) const;

    // Vector sprites (VectorSprite.cpp, VectorSpriteDraw.cpp).
    VectorSprite* vector = nullptr;  // owned; kind 1 only
    bool vectorFromGameData = false; // read from a SPRT record, not a file; kept by Clear
    // Reads size bytes of vector data; false (the reason in error) when they are damaged.
    bool LoadVector(const uint8_t* data, uint64_t size, int xorigin, int yorigin,
                    std::string* error = nullptr);
    bool LoadVectorFile(const char* path, int xorigin, int yorigin);
    void CreateVectorMasks(const VectorMaskData* list, int count);
    void FreeVector();
    // Bounds truncated to integers: of a frame (0..frame count - 1), of the whole sprite.
    bool VectorFrameBounds(int frame, SpriteRect* out) const;
    bool VectorBounds(SpriteRect* out) const;
    void DrawVector(int frame, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                    float angle, uint32_t colour, float alpha) const;
    void DrawVectorTiled(int frame, float x, float y, float xscale, float yscale, float regionLeft,
                         float regionTop, float regionWidth, float regionHeight, uint32_t colour,
                         float alpha) const;
};

// The sprite table.
bool Sprite_LoadChunk(const uint8_t* data, uint32_t size, const CImageView& image);
// The same on the chunk at offset of the loaded game file (the loader's chunk walk).
bool Sprite_LoadChunk(uint32_t offset, uint32_t size);
void Sprite_Clear();
void Sprite_Shutdown();
int Sprite_Count();
bool Sprite_Exists(int index);
CSprite* Sprite_Get(int index);
// "<undefined>" when the index holds no sprite.
const char* Sprite_GetName(int index);
int Sprite_Find(const char* name);

// Run-time sprites (SpriteRuntime.cpp).
int Sprite_Add(const char* path, int frames, bool precise, bool transparent, bool smooth, bool preload,
               int xorigin, int yorigin);
bool Sprite_Replace(int index, const char* path, int frames, bool precise, bool transparent, bool smooth,
                    bool preload, int xorigin, int yorigin);
int Sprite_AddAlpha(const char* path, int frames, bool precise, bool preload, int xorigin, int yorigin);
bool Sprite_ReplaceAlpha(int index, const char* path, int frames, bool precise, bool preload, int xorigin,
                         int yorigin);
bool Sprite_Delete(int index);
int Sprite_Duplicate(int index);
bool Sprite_Assign(int destination, int source);
int Sprite_AddEmpty();
