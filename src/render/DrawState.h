// The drawing state that every 2-D drawer reads as it writes a vertex: the draw colour and
// alpha, the 2-D drawing depth and the corner-id switch. Main thread only.
//
// The draw alpha is always the top byte of the draw colour. The depth is 0 while the 3-D
// mode is off and clamped to -16000..16000 while it is on.
#pragma once

#include <cstdint>

// The draw colour as a device colour 0xAARRGGBB (initially opaque black).
extern uint32_t DrawColour;
// The z of every 2-D vertex.
extern float DrawDepth;
// On while the projection in force is the game's own orthographic one.
extern bool GameOrthoProjection;
// When on, the drawers that carry corner ids write the corner number into the lowest bits
// of red and blue of each vertex colour.
extern bool CornerIdSwitch;

// Script colour 0xBBGGRR (any top byte ignored) with the current draw alpha.
void GR_Draw_Set_Colour(uint32_t colour);
void GR_Draw_Set_Alpha(double alpha);
// The draw colour as 0xBBGGRR with the alpha byte on top (callers mask it off).
uint32_t GR_Draw_Get_Colour();
double GR_Draw_Get_Alpha();
// A script colour with an alpha byte as a device colour.
inline uint32_t GR_Device_Colour(uint32_t colour, uint32_t alphaByte)
{
    return (alphaByte << 24) | ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
}
// A script colour with the current draw alpha as a device colour.
inline uint32_t GR_Device_Colour(uint32_t colour)
{
    return GR_Device_Colour(colour, DrawColour >> 24);
}

// While clear, the game step skips the room's drawing and the frame is not presented (on
// at start, kept in saved games). Defined here so that draw_enable_drawevent reaches it.
extern bool DrawEnabled;
// Anti-aliasing of vector sprites: the switch (off at start) and its level 0..1 (1 at start).
extern bool VectorSpriteAA;
extern float VectorSpriteAALevel;

void GR_3D_Set_Depth(float depth);
float GR_3D_Get_Depth();

// Back to the start of a run: opaque black, depth 0, corner ids off.
void GR_DrawState_Reset();
