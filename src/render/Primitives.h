// Immediate 2-D geometry: points, lines, triangles, rectangles, circles and ellipses from
// one table of the unit circle, rounded rectangles, arrows, buttons, health bars and the
// user-built primitive. Every shape writes its vertices straight into the batch; nothing
// is allocated. Colours c1.. are script colours 0xBBGGRR taken with the draw alpha. Main
// thread only.
//
// The circle precision is 4..64 in steps of 4 (24 at start). A user primitive holds at most
// 1001 vertices; later ones are dropped without a message. Every coordinate the shapes offset
// (points, lines, wide lines, the arrow's shaft, rectangle edges, the button face) moves by
// one pixel right and down, so outlines and filled rectangles land on the pixels their
// integer corners name.
#pragma once

#include <cstdint>

void GR_Draw_Clear_Alpha(uint32_t colour, double alpha);
uint32_t GR_Make_Colour(int red, int green, int blue);
float GR_Floor(float x);
// Per channel b * t + a * (1 - t), rounded to the nearest; top byte 0.
uint32_t GR_Blend_Colour(uint32_t a, uint32_t b, double t);

void GR_Draw_Point(float x, float y);
void GR_Draw_Point_Colour(float x, float y, uint32_t c1);
void GR_Draw_Line(float x1, float y1, float x2, float y2);
void GR_Draw_Line_Colour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2);
void GR_Draw_Line_Width(float x1, float y1, float x2, float y2, float width);
void GR_Draw_Line_Width_Colour(float x1, float y1, float x2, float y2, float width, uint32_t c1, uint32_t c2);
void GR_Draw_Triangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline);
void GR_Draw_Triangle_Colour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t c1,
                             uint32_t c2, uint32_t c3, bool outline);
void GR_Draw_Rectangle(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_Rectangle_Colour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, uint32_t c3,
                              uint32_t c4, bool outline);
void GR_Draw_Set_Circle_Precision(int n);
void GR_Draw_Reset_Circle_Precision();
int GR_Draw_Get_Circle_Precision();
void GR_Draw_Circle(float x, float y, float r, bool outline);
void GR_Draw_Circle_Colour(float x, float y, float r, uint32_t c1, uint32_t c2, bool outline);
void GR_Draw_Ellipse(float x1, float y1, float x2, float y2, bool outline);
void GR_Draw_Ellipse_Colour(float x1, float y1, float x2, float y2, uint32_t c1, uint32_t c2, bool outline);
// Centre and edge colours are device colours 0xAARRGGBB.
void GR_Draw_Ellipse_Shape(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge,
                           bool outline);
void GR_Draw_Roundrect(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight,
                       bool outline);
void GR_Draw_Roundrect_Colour(float x1, float y1, float x2, float y2, float cornerWidth, float cornerHeight,
                              uint32_t c1, uint32_t c2, bool outline);
void GR_Draw_Roundrect_Shape(float left, float top, float right, float bottom, float cornerWidth,
                             float cornerHeight, uint32_t centre, uint32_t edge, bool outline);
void GR_Draw_Arrow(float x1, float y1, float x2, float y2, float size);
void GR_Draw_Button(float x1, float y1, float x2, float y2, bool up);
void GR_Draw_Healthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back,
                       uint32_t minColour, uint32_t midColour, uint32_t maxColour, int direction,
                       bool showBack, bool showBorder);

// The user primitive. A texture handle of 16384 or less that is neither -1 nor a valid id
// is reported as a fatal run-time error ("Illegal texture supplied.").
void GR_Draw_Primitive_Begin(int kind, int64_t textureHandle);
void GR_Draw_Vertex(float x, float y);
void GR_Draw_Vertex_Colour(float x, float y, uint32_t colour, double alpha);
void GR_Draw_Vertex_Texture(float x, float y, float u, float v);
void GR_Draw_Vertex_Texture_Colour(float x, float y, float u, float v, uint32_t colour, double alpha);
void GR_Draw_Primitive_End();
