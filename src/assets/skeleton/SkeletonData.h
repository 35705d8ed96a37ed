// The skeleton model read from a skeleton text and its atlas: the setup data of bones,
// slots, skins with their attachments, events and animations, shared by every posed
// skeleton made from it (Skeleton.h). Angles are degrees, lengths pixels, times seconds.
//
// Readers (SkeletonJson.cpp, SkeletonAtlas.cpp) treat their text as outside input: every
// index the data holds was checked when it was read, so the posing and drawing code
// indexes without checks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// ---- atlas ----------------------------------------------------------------

struct SkAtlasPage
{
    std::string name;
    int textureId = -1; // the texture table's id, -1 while the page has no image
    int width = 0, height = 0;
};

struct SkAtlasRegion
{
    std::string name;
    int page = 0; // index into the atlas's pages
    int x = 0, y = 0, width = 0, height = 0;
    float u = 0, v = 0, u2 = 0, v2 = 0; // fractions of the page size
    bool rotate = false;
    int offsetX = 0, offsetY = 0;
    int originalWidth = 0, originalHeight = 0;
    int index = -1;
};

class CSkAtlas
{
  public:
    std::vector<SkAtlasPage> pages;
    std::vector<SkAtlasRegion> regions;

    const SkAtlasRegion* FindRegion(const std::string& name) const;
};

// Makes a page's texture once its name and size are read; may change the size.
using SkPageHook = void (*)(SkAtlasPage& page, void* user);

// Reads an atlas text of length bytes; false with the reason in error. Every region lies on
// a page that was read before it.
bool SkAtlas_Read(const char* text, size_t length, CSkAtlas* out, std::string* error, SkPageHook hook,
                  void* user);

// ---- attachments -------------------------------------------------------------

enum SkAttachmentKind : int
{
    SK_REGION = 0,
    SK_BOUNDING_BOX = 1,
    SK_MESH = 2,
    SK_SKINNED_MESH = 3
};

struct SkAttachment
{
    int kind = SK_REGION;
    std::string name, path;
    int textureId = -1;
    // Region: placement against the bone, the size, and the four corners (bottom-left,
    // top-left, top-right, bottom-right) with their texture coordinates, x, y pairs.
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    float regionOffsetX = 0, regionOffsetY = 0, regionWidth = 0, regionHeight = 0;
    float regionOriginalWidth = 0, regionOriginalHeight = 0;
    float offset[8] = {};
    float uvs[8] = {};
    // Mesh and bounding box: x, y pairs in the bone's space. Skinned mesh: the weighted
    // entries' x, y pairs, with bones holding per vertex its entry count followed by that
    // many bone indices, and one weight per entry.
    std::vector<float> vertices;
    std::vector<int> bones;
    std::vector<float> weights;
    std::vector<float> meshUVs; // one u, v pair per vertex, on the page
    std::vector<int> triangles; // vertex indices, three per triangle
    int VertexCount() const;    // mesh and skinned: the number of u, v pairs; box: points
    int DeformLength() const;   // the floats a deform key holds

    // Region: the corners from placement and size (after any change to them).
    void UpdateOffset();
    // Region: texture coordinates of an atlas rectangle.
    void SetUVs(float u, float v, float u2, float v2, bool rotate);
};

// ---- setup data --------------------------------------------------------------

struct SkBoneData
{
    std::string name;
    int parent = -1;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;
    bool inheritScale = true, inheritRotation = true;
};

struct SkSlotData
{
    std::string name;
    int bone = 0;
    float r = 1, g = 1, b = 1, a = 1;
    std::string attachmentName; // empty for none
    bool additive = false;
};

struct SkSkinEntry
{
    int slot;
    std::string name;
    std::unique_ptr<SkAttachment> attachment;
};

struct SkSkin
{
    std::string name;
    std::vector<SkSkinEntry> entries;

    const SkAttachment* Find(int slot, const std::string& name) const;
};

struct SkEventData
{
    std::string name;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

struct SkEvent
{
    const SkEventData* data = nullptr;
    float time = 0;
    int intValue = 0;
    float floatValue = 0;
    std::string stringValue;
};

// Between two keys the value moves linearly, holds (stepped), or follows a cubic bezier
// from (0, 0) to (1, 1) through the two control points, whose x lie in 0..1.
struct SkCurve
{
    enum Kind : uint8_t
    {
        LINEAR,
        STEPPED,
        BEZIER
    };
    Kind kind = LINEAR;
    float cx1 = 0, cy1 = 0, cx2 = 1, cy2 = 1;

    // The eased fraction for a fraction p of the way between two keys.
    float Apply(float p) const;
};

enum SkTimelineKind : uint8_t
{
    SK_TL_ROTATE,
    SK_TL_TRANSLATE,
    SK_TL_SCALE,
    SK_TL_COLOR,
    SK_TL_ATTACHMENT,
    SK_TL_EVENT,
    SK_TL_DRAW_ORDER,
    SK_TL_DEFORM
};

struct SkTimeline
{
    SkTimelineKind kind = SK_TL_ROTATE;
    int target = 0;                           // bone or slot index
    std::vector<float> times;                 // ascending
    std::vector<float> values;                // per key: 1 (rotate), 2 (translate, scale), 4 (colour)
    std::vector<SkCurve> curves;              // per key; the last is unused
    std::vector<std::string> names;           // attachment keys ("" empties the slot)
    std::vector<SkEvent> events;              // event keys
    std::vector<std::vector<int>> drawOrders; // draw-order keys: slot indices, empty for setup
    std::vector<std::vector<float>> deforms;  // deform keys: full vertex lists
    const SkAttachment* attachment = nullptr; // deform target
};

struct SkAnimation
{
    std::string name;
    float duration = 0;
    std::vector<SkTimeline> timelines;
};

class CSkeletonData
{
  public:
    std::vector<SkBoneData> bones; // a parent always comes before its children
    std::vector<SkSlotData> slots;
    std::vector<std::unique_ptr<SkSkin>> skins;
    const SkSkin* defaultSkin = nullptr; // the skin named "default", when there is one
    std::vector<std::unique_ptr<SkEventData>> events;
    std::vector<SkAnimation> animations;

    int FindBone(const std::string& name) const;
    int FindSlot(const std::string& name) const;
    const SkSkin* FindSkin(const std::string& name) const;
    const SkAnimation* FindAnimation(const std::string& name) const;
    const SkEventData* FindEvent(const std::string& name) const;
};

// Reads a skeleton text of length bytes (reading stops at the end of the root value, so
// other data may follow it) over an atlas that resolves region and mesh paths. Null with the
// reason in error.
std::unique_ptr<CSkeletonData> SkeletonJson_Read(const char* text, size_t length, const CSkAtlas& atlas,
                                                 std::string* error);
