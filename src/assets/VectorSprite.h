// Vector sprites: pre-triangulated artwork held as a library of shapes and bitmaps, and per
// frame a display list of shapes placed with a matrix, a colour transform and a depth, some
// of them clipping masks. The data comes from a SPRT record of the extended form (kind 1) or
// a ".qbs" file; both carry the same run of little-endian words.
//
// Decisions:
// - The data is outside input and is read bounded: every count is checked against the bytes
//   left before anything is reserved, and an index that points outside its array (a triangle,
//   a fringe edge or normal, a fill or line style, a command's item) refuses the whole sprite
//   with the reason. Mask runs that reach past width x height are cut off.
// - The fringe edges are turned into triangles over one table of inner and outer points once,
//   at load, so a draw only transforms points and copies triangle lists into the batch.
// - Plain colours draw through the renderer's white texture whenever it exists, so solid,
//   gradient and bitmap fills share one vertex layout (and a bound shader sees a texture).
// - A fill's or bitmap's texture is looked up by its id when drawn, so a device that remade
//   its textures is drawn with the new ones.
// - Gradient stop arithmetic is done wide and clamped per channel: a stop list whose ratios
//   are not in order gives odd colours, never an overflow.
#pragma once

#include "base/VectorMath.h"

#include <cstdint>
#include <string>
#include <vector>

struct TextureRecord;

struct VectorPoint
{
    float x, y;
};

struct VectorGradientStop
{
    int ratio;       // 0..255
    uint32_t colour; // 0xAARRGGBB
};

enum VectorFillType : int
{
    VECTOR_FILL_NONE = 0, // a fill type the format does not know: draws nothing
    VECTOR_FILL_SOLID = 1,
    VECTOR_FILL_GRADIENT = 2,
    VECTOR_FILL_BITMAP = 3
};

// What a gradient or bitmap fill needs beyond its type.
struct VectorFillDetail
{
    int gradientKind = 0; // 0 linear, 1 radial
    int bitmapKind = 0, bitmapId = 0;
    int bitmapItem = -1; // index of the bitmap item, -1 when none
    int textureId = -1;  // the gradient's texture
    Matrix mapping{};    // shape point -> fill space
    std::vector<VectorGradientStop> stops;
};

// Most fills are plain colours or kinds the format does not know, so a fill keeps only its
// type and colour; a gradient or bitmap names its detail in the sub-shape.
struct VectorFill
{
    int type = VECTOR_FILL_NONE;
    uint32_t colour = 0; // solid
    int detail = -1;     // index into the sub-shape's fillDetails, -1 when none
};

struct VectorMesh
{
    int fillStyle = -1, lineStyle = -1; // -1 none
    // Counts as the data gives them (the arrays below hold at most 65536 points).
    uint32_t fillVertexCount = 0, pairCount = 0, fillTriangleCount = 0, lineVertexCount = 0,
             lineTriangleCount = 0, fillFringeEdgeCount = 0, fillFringeNormalCount = 0,
             lineFringeEdgeCount = 0, lineFringeNormalCount = 0;
    std::vector<VectorPoint> fillVertices, lineVertices;
    std::vector<VectorPoint> fillNormals, lineNormals;
    std::vector<uint16_t> pairs; // kept, not drawn
    // Triangle lists: 3 indices a triangle. The fringe lists index a table of 2n points, the
    // n inner (transformed) vertices and after them their n outer points.
    std::vector<uint32_t> fillTriangles, lineTriangles;
    std::vector<uint32_t> fillFringe, lineFringe;
};

struct VectorSubShape
{
    std::vector<VectorMesh> meshes;
    std::vector<VectorFill> fills;
    std::vector<VectorFillDetail> fillDetails;
    std::vector<uint32_t> lineColours; // 0xAARRGGBB

    const VectorFillDetail* Detail(const VectorFill& fill) const
    {
        return fill.detail >= 0 && static_cast<size_t>(fill.detail) < fillDetails.size()
                   ? &fillDetails[static_cast<size_t>(fill.detail)]
                   : nullptr;
    }
};

enum VectorItemKind : int
{
    VECTOR_ITEM_EMPTY = 0,
    VECTOR_ITEM_SHAPE = 1,
    VECTOR_ITEM_BITMAP = 2
};

struct VectorItem
{
    int kind = VECTOR_ITEM_EMPTY;
    int id = 0;
    float bounds[4] = {}; // shapes: kept, not drawn
    std::vector<VectorSubShape> subShapes;
    // Bitmaps.
    int bitmapKind = 0;
    int textureId = -1;
    TextureRecord* texture = nullptr;
    int width = 0, height = 0;
    // Where the bitmap's three parts lie in the bytes read, for its texture.
    uint64_t partAt[3] = {};
    uint32_t partLength[3] = {};
};

// Colour transform channels in the order blue, green, red, alpha.
struct VectorCommand
{
    bool present = false;
    int item = 0, depth = 0, clipDepth = 0;
    int multiply[4] = {}, add[4] = {}, addOuter[4] = {}; // addOuter: add with blue 0
    float bounds[4] = {};                                // x 0.05, kept, not drawn
    Matrix matrix{};
};

struct VectorFrame
{
    std::vector<VectorCommand> commands;
    float left = 0, right = 0, top = 0, bottom = 0; // x 0.05
};

struct VectorMaskData
{
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
};

struct VectorSprite
{
    int version = 4;
    std::vector<VectorItem> items;
    std::vector<VectorFrame> frames;
    uint32_t footerWord = 0;
    float left = 0, right = 0, top = 0, bottom = 0; // x 0.05
    int maskWidth = 0, maskHeight = 0;
    // Where the data shared by the bitmaps lies in the bytes read.
    uint64_t sharedAt = 0;
    uint32_t sharedLength = 0;
    // The masks' run-length data inside the bytes read (valid only while those bytes live).
    std::vector<VectorMaskData> masks;
};

// Reads the vector data of size bytes into out, textures not made yet; false with the reason
// (a text that reads after "the vector data ...") when the data is damaged.
bool VectorSprite_Read(const uint8_t* data, uint64_t size, VectorSprite* out, std::string* error);
// Makes the gradient and bitmap textures of data read by VectorSprite_Read, given the same
// bytes again (the bitmaps' parts are read from them).
void VectorSprite_CreateTextures(VectorSprite* sprite, const uint8_t* data, uint64_t size);
// Frees every texture the sprite made.
void VectorSprite_FreeTextures(VectorSprite* sprite);

// The bitmap item's texture from its parts; a kind above 9 or an image that does not decode
// leaves it without one.
void VectorBitmap_Load(VectorItem* item, int kind, int width, int height, const uint8_t* a, uint32_t lengthA,
                       const uint8_t* b, uint32_t lengthB, const uint8_t* c, uint32_t lengthC,
                       const uint8_t* shared, uint32_t sharedLength);
void VectorFill_CreateGradientTexture(VectorFillDetail* fill);
uint32_t VectorFill_GradientColour(const VectorFillDetail& fill, int position);
// Rows (a, b, 0, 0), (c, d, 0, 0), (0, 0, 1, 0), (tx, ty, 0, 1).
Matrix VectorSprite_Affine(float a, float b, float c, float d, float tx, float ty);

// Run-length mask data into width x height bytes: each byte b writes (b AND 0x7F) + 1 bytes
// of value b >> 7; runs past the end are cut off, pixels the data does not reach stay 0.
void VectorMask_Decode(const uint8_t* data, uint32_t length, uint8_t* out, size_t pixels);

// Draws one command: the triangle count emitted. world is the sprite's placement, texCoord the
// gradient space mapping; blend is the blend colour 0xAARRGGBB, its components and the script
// colour's (blue, green, red, alpha) both in that order.
int VectorSprite_Render(const VectorSprite& sprite, const VectorCommand& command, const Matrix& world,
                        const Matrix& texCoord, uint32_t blend, const int blendParts[4],
                        const int scriptParts[4], bool antiAlias);
