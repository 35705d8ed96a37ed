// Writes vector sprite data (the words a SPRT record of kind 1 and a ".qbs" file carry) from a
// description, for tests, the fuzz seeds and the package tool. Lengths are in twentieths of a
// pixel, colours 0xAARRGGBB (written as the bytes R, G, B, A).
//
// Written from the format rather than shared with the reader, so that a misreading of the
// layout cannot hide in both.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using VectorXY = std::pair<float, float>;

// u = a x + c y + tx, v = b x + d y + ty (and the same form for a command's placement).
struct VectorMapping
{
    float a = 1, c = 0, tx = 0, b = 0, d = 1, ty = 0;
};

struct VectorFillDesc
{
    int type = 1; // 1 solid, 2 gradient, 3 bitmap; anything else is written as its type alone
    uint32_t colour = 0xFFFFFFFFu;
    int gradientKind = 0;                        // 0 linear, 1 radial
    std::vector<std::pair<int, uint32_t>> stops; // ratio 0..255, colour
    int bitmapKind = 0, bitmapId = 0;
    VectorMapping mapping;
};

struct VectorMeshDesc
{
    int fillStyle = 0, lineStyle = -1;
    std::vector<VectorXY> fillVertices;
    std::vector<uint32_t> pairs;         // 2 a pair
    std::vector<uint32_t> fillTriangles; // 3 a triangle
    std::vector<VectorXY> lineVertices;
    std::vector<uint32_t> lineTriangles;
    std::vector<uint32_t> fillFringeEdges; // 2 an edge
    std::vector<VectorXY> fillFringeNormals;
    std::vector<uint32_t> lineFringeEdges;
    std::vector<VectorXY> lineFringeNormals;
};

struct VectorSubShapeDesc
{
    std::vector<VectorFillDesc> fills;
    std::vector<uint32_t> lineColours;
    std::vector<VectorMeshDesc> meshes;
};

struct VectorItemDesc
{
    int kind = 1; // 1 shape, 2 bitmap, anything else an empty item
    int id = 0;
    std::vector<VectorSubShapeDesc> subShapes;
    int bitmapKind = 0, width = 0, height = 0;
    std::vector<uint8_t> partA, partB, partC;
};

struct VectorCommandDesc
{
    bool present = true;
    int item = 0, depth = 1, clipDepth = 0;
    int multiply[4] = {256, 256, 256, 256}; // R, G, B, A
    int add[4] = {0, 0, 0, 0};              // R, G, B, A
    VectorMapping placement;
};

struct VectorFrameDesc
{
    float left = 0, right = 0, top = 0, bottom = 0;
    std::vector<VectorCommandDesc> commands;
};

struct VectorSpriteDesc
{
    int version = 6; // 4 is written without a version word
    std::vector<uint8_t> shared;
    std::vector<VectorItemDesc> items;
    std::vector<VectorFrameDesc> frames;
    float left = 0, right = 0, top = 0, bottom = 0;
    int maskWidth = 0, maskHeight = 0;
    std::vector<std::vector<uint8_t>> masks; // run-length bytes as stored (VectorSprite_EncodeMask)

    std::vector<uint8_t> Build() const;
};

// A one-byte-per-pixel mask (non-zero solid) in the stored run-length form.
std::vector<uint8_t> VectorSprite_EncodeMask(const std::vector<uint8_t>& pixels);

// A polygon (pixels, convex, in order) as one solid-filled mesh: a fan of triangles, and a
// fringe edge along every side with outward normals of half a unit at the corners.
VectorMeshDesc VectorSprite_ConvexMesh(const std::vector<VectorXY>& corners);

// A one-frame sprite of one convex polygon in one colour, bounds around it, with a mask of
// width x height pixels when masked (solid where the pixel centre lies inside).
VectorSpriteDesc VectorSprite_Polygon(const std::vector<VectorXY>& corners, uint32_t colour, int width,
                                      int height, bool masked);
