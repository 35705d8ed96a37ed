// Surfaces: render-target textures with ids that games draw into and then draw, copy, read
// or save, and the stack of drawing targets that set-target and reset-target push and pop.
// The application surface is an ordinary surface whose id the room drawing keeps. Main
// thread only.
//
// Ids rise and are never handed out again. A display reset frees every surface. A set-target
// that fails after pushing its state record takes the record back off, so a failed call leaves
// nothing behind (the stack holds at most 36 records). Ids and sizes are checked against the
// table; no number from a script is taken as an address.
#pragma once

#include <cstdint>
#include <vector>

struct CSurface
{
    int id = -1;
    int texture = -1;
    int width = 0, height = 0;
};

constexpr int SURFACE_UNSET = static_cast<int>(0xFEEEDEADu);

// The application surface's id (SURFACE_UNSET when none) and size, and a pending resize that
// the room drawing applies at its next frame.
struct ApplicationSurfaceState
{
    int id = SURFACE_UNSET;
    int width = 640, height = 480;
    bool resizePending = false;
    int resizeWidth = 0, resizeHeight = 0;
};
extern ApplicationSurfaceState AppSurface;

// While the GUI pass runs, a reset-target restores the GUI projection through this hook
// (installed by the room drawing) instead of the saved view.
extern bool SurfaceGuiPass;
void Surface_SetGuiProjectionHook(void (*hook)());

int GR_Surface_Create(int width, int height, int existingId);
CSurface* GR_Surface_Get(int id);
bool GR_Surface_Exists(int id);
// The ids of the surfaces that exist, in ascending order (the remote debugger lists them).
void GR_Surface_ListIds(std::vector<int>* ids);
// Lets the surface (the application surface, drawn 1:1 into the window) keep its pixels in
// the back buffer for as long as nothing draws from it; -1 ends the sharing. Whether it
// shares (now, for Shares: still).
bool GR_Surface_Share_Back_Buffer(int id);
bool GR_Surface_Shares_Back_Buffer(int id);
int GR_Surface_Get_Width(int id);
int GR_Surface_Get_Height(int id);
int GR_Surface_Get_Texture(int id);
// The whole surface as a new block (freed with MemoryManager::Free) of 32-bit A8R8G8B8
// pixels, rows from the top, with its size; null when the surface does not exist or cannot
// be read.
uint32_t* GR_Surface_Read_Pixels(int id, int* width, int* height);
CSurface* GR_Surface_Free_Texture(int id);
bool GR_Surface_Free(int id, bool force);
bool GR_Surface_Resize(int id, int width, int height);
bool GR_Surface_Set_Target_Ext(int index, int id);
bool GR_Surface_Set_Target(int id);
bool GR_Surface_Reset_Target();
// The current target id at an index 0..3, -1 when none.
int GR_Surface_Current_Target(int index);
void GR_Surface_Free_All();
// A fresh table: ids from 0 again (a new game).
void GR_Surface_Reset_Table();

// The drawers of a surface's texture; nothing for an id without a surface.
bool GR_Draw_Surface(int id, float x, float y);
bool GR_Draw_Surface_Ext(int id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                         float alpha);
bool GR_Draw_Surface_Stretched(int id, float x, float y, float width, float height, uint32_t colour,
                               float alpha);
bool GR_Draw_Surface_Part(int id, float left, float top, float width, float height, float x, float y,
                          float xScale, float yScale, uint32_t colour, float alpha);
bool GR_Draw_Surface_General(int id, float left, float top, float width, float height, float x, float y,
                             float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, float alpha);
bool GR_Draw_Surface_Tiled(int id, float x, float y, float xScale, float yScale, float regionWidth,
                           float regionHeight, uint32_t colour, float alpha);
