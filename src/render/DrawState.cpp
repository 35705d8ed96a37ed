/*
 * Holds colour and alpha in one device-order word, so each setter replaces its own bits and keeps
 * the other's. Getters convert back to script form, and depth is filtered by the 3-D mode at the
 * moment it is set.
 */
#include "render/DrawState.h"

#include "render/Colour.h"
#include "render/RenderState.h"

bool DrawEnabled = true;
bool VectorSpriteAA = false;
float VectorSpriteAALevel = 1.0f;

uint32_t DrawColour = 0xFF000000u;
float DrawDepth = 0.0f;
bool CornerIdSwitch = false;
bool GameOrthoProjection = false;

void GR_Draw_Set_Colour(uint32_t colour)
{
    DrawColour = GR_Device_Colour(colour, DrawColour >> 24);
}

void GR_Draw_Set_Alpha(double alpha)
{
    DrawColour = (DrawColour & 0xFFFFFFu) | (Colour_AlphaByte(alpha) << 24);
}

uint32_t GR_Draw_Get_Colour()
{
    // Red and blue trade places while alpha and green stay: 0xFF112233 is returned as 0xFF332211.
    return (DrawColour & 0xFF00FF00u) | ((DrawColour & 0xFF) << 16) | ((DrawColour >> 16) & 0xFF);
}

double GR_Draw_Get_Alpha()
{
    return static_cast<double>(DrawColour >> 24) / 255.0;
}

void GR_3D_Set_Depth(float depth)
{
    if (!GR_3D_Mode)
        DrawDepth = 0.0f;
    else
        DrawDepth = depth < -16000.0f ? -16000.0f : depth > 16000.0f ? 16000.0f : depth;
}

float GR_3D_Get_Depth()
{
    return DrawDepth;
}

void GR_DrawState_Reset()
{
    DrawColour = 0xFF000000u;
    DrawDepth = 0.0f;
    CornerIdSwitch = false;
}
