// The textured-quad drawers: a picture (a texture id, or a rectangle of a texture page)
// with its placement, scale, rotation and tint becomes vertices in the batch. They keep no
// state; z is the current drawing depth. Main thread only.
//
// Every drawer answers true when it drew and false, drawing nothing, when the texture id is
// not valid or the entry is null or names an invalid id; the callers report. A valid id
// whose device texture is gone still draws, untextured. Angles are radians, positive turns
// counter-clockwise on screen.
//
// The id forms of part, general and tiled draw each quad as a fan (one draw call each); the
// page forms are triangle lists that run together in one batch. A page entry whose target
// size is 0 is drawn 1 pixel wide and is left so; an id whose image size is 0 is drawn by the
// scaled drawer as 8 x 8 over the whole texture, and the entry keeps those sizes.
//
// Departure: the part and general page drawers take a target size of 0 as 1 when they scale
// the source rectangle, so a damaged entry never sends infinite texture coordinates.
#pragma once

#include <cstdint>

struct TexturePageEntry;

bool GR_Texture_Draw(int id, float x, float y);
bool GR_Texture_Draw_Page(TexturePageEntry* entry, float x, float y);
// The entry's stored pixels stretched over four corners: top-left, top-right, bottom-right,
// bottom-left.
bool GR_Texture_Draw_Pos(TexturePageEntry* entry, float x1, float y1, float x2, float y2, float x3, float y3,
                         float x4, float y4, uint32_t colour, float alpha);
bool GR_Texture_Draw_Ext(int id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                         float angle, uint32_t colour, float alpha);
bool GR_Texture_Draw_Page_Ext(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y,
                              float xScale, float yScale, float angle, uint32_t colour, float alpha);
// Left, top, width and height are pixels of the untrimmed image.
bool GR_Texture_Draw_Part(int id, float left, float top, float width, float height, float x, float y,
                          float xScale, float yScale, uint32_t colour, float alpha);
bool GR_Texture_Draw_Page_Part(TexturePageEntry* entry, float left, float top, float width, float height,
                               float x, float y, float xScale, float yScale, uint32_t colour, float alpha);
// Colours of the top-left, top-right, bottom-right and bottom-left corners.
bool GR_Texture_Draw_General(int id, float left, float top, float width, float height, float x, float y,
                             float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                             uint32_t colour3, uint32_t colour4, float alpha);
bool GR_Texture_Draw_Page_General(TexturePageEntry* entry, float left, float top, float width, float height,
                                  float x, float y, float xScale, float yScale, float angle, uint32_t colour1,
                                  uint32_t colour2, uint32_t colour3, uint32_t colour4, float alpha);
// Tiles over the region (left, top, width, height).
bool GR_Texture_Draw_Tiled(int id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                           bool tileAcross, bool tileDown, float regionLeft, float regionTop,
                           float regionWidth, float regionHeight, uint32_t colour, float alpha);
// Tiles over the view bounds of the view being drawn; the region arguments are not used.
bool GR_Texture_Draw_Page_Tiled(TexturePageEntry* entry, float xOrigin, float yOrigin, float x, float y,
                                float xScale, float yScale, bool tileAcross, bool tileDown, float regionLeft,
                                float regionTop, float regionWidth, float regionHeight, uint32_t colour,
                                float alpha);
