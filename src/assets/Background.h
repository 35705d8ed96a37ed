// Backgrounds: single images, from the package (a texture-page entry, read by offset
// from the loaded image when drawn) or made at run time (pixels and a texture of their
// own), held in the background table by index.
//
// Decisions:
// - The BGND chunk is outside input: a record that does not fit the image fails the load
//   with its damage reported; an entry offset that does not name 22 bytes of the image is
//   no entry (a 0 x 0 background that draws nothing).
// - Downloads (web addresses) go through the seam Asset_HttpGet, which the services
//   install; without it the add still returns its index and the background stays empty.
//   The event's "status" is 0 only when the reply was decoded into the background, -1
//   otherwise (an error reply or an undecodable image is no image).
#pragma once

#include "assets/Sprite.h"

#include <cstdint>
#include <vector>

class CBackground
{
  public:
    int width = 0, height = 0;
    bool transparent = false, smooth = false, preload = false;
    int texture = -1;
    SpritePixels bitmap; // own pixels (run-time backgrounds); empty when none
    bool hasBitmap = false;
    uint32_t packageEntry = 0; // image offset of the package's entry; 0 none

    CBackground() = default;
    ~CBackground();
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;

    void Clear();
    bool LoadFromChunk(const CImageView& image, uint32_t offset);
    // The entry this background draws with (package entry or own texture); false for none.
    bool Entry(TexturePageEntry* out) const;
    int64_t GetTexture() const;

    void CreateFromPixels(const uint32_t* pixels, int width, int height, bool transparent, bool smooth,
                          bool preload, bool keepAlpha);
    void CreateColour(int width, int height, uint32_t colour, bool preload);
    void CreateGradient(int width, int height, uint32_t colour1, uint32_t colour2, int kind, bool preload);
    bool LoadFromFile(const char* path, bool transparent, bool smooth, bool preload, bool keepAlpha);
    bool LoadFromData(const char* name, const uint8_t* data, uint32_t size, bool transparent, bool smooth,
                      bool preload, bool keepAlpha);
    void Assign(const CBackground& source);
    bool MakeOwnBitmap();
    void SetAlphaFromBackground(const CBackground& other);
    void InitTexture();
    void FreeTexture();

    // Drawing (BackgroundDraw.cpp); angles in degrees, colours 0xBBGGRR.
    bool Draw(float x, float y) const;
    bool DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                 float alpha) const;
    bool DrawStretched(float x, float y, float w, float h, uint32_t colour, float alpha) const;
    bool DrawPart(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                  uint32_t colour, float alpha) const;
    bool DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                     float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) const;
    bool DrawTiled(float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float regionLeft,
                   float regionTop, float regionWidth, float regionHeight, uint32_t colour,
                   float alpha) const;
};

bool Background_LoadChunk(const uint8_t* data, uint32_t size, const CImageView& image);
bool Background_LoadChunk(uint32_t offset, uint32_t size);
void Background_Clear();
void Background_Shutdown();
int Background_Count();
bool Background_Exists(int index);
CBackground* Background_Get(int index);
const char* Background_GetName(int index);
int Background_Find(const char* name);
int Background_GetWidth(int index);
int Background_GetHeight(int index);

int Background_Add(const char* name, bool transparent, bool smooth, bool preload);
bool Background_Replace(int index, const char* name, bool transparent, bool smooth, bool preload);
int Background_AddAlpha(const char* name, bool preload);
bool Background_ReplaceAlpha(int index, const char* name, bool preload);
int Background_Duplicate(int index);
bool Background_Assign(int destination, int source);
int Background_AddEmpty();
bool Background_Delete(int index);
