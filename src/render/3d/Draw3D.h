// The 3-D primitive and the ready-made shapes built on it (block, cylinder, cone, ellipsoid,
// wall, floor). Vertices carry a position, a normal, a device colour and texture coordinates;
// an ended primitive goes to the vertex batch or, while a model is being recorded, to its
// recorder. A primitive longer than the room of 1000 vertices is sent in pieces that continue
// one another seamlessly. Main thread only.
//
// A texture value that is neither -1, a valid texture id nor a page-entry handle is drawn
// untextured: no script number is ever taken for an address.
#pragma once

#include <cstdint>

// The 36-byte vertex of the batch's 3-D format.
struct Vertex3D
{
    float x, y, z;
    float nx, ny, nz;
    uint32_t colour; // 0xAARRGGBB
    float u, v;
};
static_assert(sizeof(Vertex3D) == 36);

// Where ended primitives go instead of the batch while a model is recorded.
class CPrimitiveSink
{
  public:
    virtual void Record(int kind, int count, const Vertex3D* vertices) = 0;

  protected:
    ~CPrimitiveSink() = default;
};
// Null: primitives go to the batch.
void GR_3D_Set_Recording_Target(CPrimitiveSink* sink);

void GR_3D_Primitive_Begin(int kind, int64_t texture);
void GR_3D_Primitive_End();
// Colours are script colours 0xBBGGRR with an alpha 0..1.
void GR_3D_Vertex(float x, float y, float z);
void GR_3D_Vertex_Colour(float x, float y, float z, uint32_t colour, float alpha);
void GR_3D_Vertex_Texture(float x, float y, float z, float u, float v);
void GR_3D_Vertex_Texture_Colour(float x, float y, float z, float u, float v, uint32_t colour, float alpha);
void GR_3D_Vertex_Normal(float x, float y, float z, float nx, float ny, float nz);
void GR_3D_Vertex_Normal_Colour(float x, float y, float z, float nx, float ny, float nz, uint32_t colour,
                                float alpha);
void GR_3D_Vertex_Normal_Texture(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void GR_3D_Vertex_Normal_Texture_Colour(float x, float y, float z, float nx, float ny, float nz, float u,
                                        float v, uint32_t colour, float alpha);
// The device colour an explicitly coloured vertex carries.
uint32_t GR_3D_Vertex_Device_Colour(uint32_t colour, float alpha);

void GR_3D_Draw_Block(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture,
                      float hrepeat, float vrepeat);
void GR_3D_Draw_Cylinder(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture,
                         float hrepeat, float vrepeat, bool closed, int steps);
void GR_3D_Draw_Cone(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture,
                     float hrepeat, float vrepeat, bool closed, int steps);
void GR_3D_Draw_Ellipsoid(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture,
                          float hrepeat, float vrepeat, int steps);
void GR_3D_Draw_Wall(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture,
                     float hrepeat, float vrepeat);
void GR_3D_Draw_Floor(float x1, float y1, float z1, float x2, float y2, float z2, int64_t texture,
                      float hrepeat, float vrepeat);
