// The game window's drawing-side state: its colour, the letterbox of the application surface
// in the window, and the views' mouse map through which window pixels become room
// coordinates. Main thread only.
//
// The input module reads the mouse through GR_Window_To_Room; a point outside every visible
// view's port maps through view 0's entry when it is set, else it passes through unchanged.
#pragma once

#include <cstdint>

void GR_Window_Set_Colour(uint32_t colour);
// 0xBBGGRR (the stored colour carries 0xFF on top).
uint32_t GR_Window_Get_Colour();

// The rectangle the application surface was last drawn to in the window.
struct LetterboxRect
{
    float x = 0, y = 0, width = 0, height = 0;
};
void GR_Window_Set_Letterbox(float x, float y, float width, float height);
LetterboxRect GR_Window_Get_Letterbox();
// Where a picture of A x B goes in a back buffer of W x H: the whole buffer unless the aspect
// is kept, else the largest centred rectangle of the picture's aspect, edges truncated to
// whole pixels.
LetterboxRect GR_Window_Compute_Letterbox(int W, int H, int A, int B, bool keepAspect);

// The caption (UTF-8; a null text sets the empty one), kept here and shown on the window.
void GR_Window_Set_Caption(const char* utf8);
const char* GR_Window_Get_Caption();
// Full screen, position and size are requests the display reset applies at the next frame,
// except the position, which moves the window at once. Positions are the outer window's,
// sizes the client area's.
void GR_Window_Set_Fullscreen(bool on);
bool GR_Window_Get_Fullscreen();
void GR_Window_Set_Position(int x, int y);
void GR_Window_Set_Size(int width, int height);
void GR_Window_Set_Rectangle(int x, int y, int width, int height);
void GR_Window_Center();
int GR_Window_Get_X();
int GR_Window_Get_Y();
int GR_Window_Get_Width();
int GR_Window_Get_Height();
// Device 0's pointer in window pixels, and moving the system cursor to a client point
// (only while the window has the focus).
int GR_Window_Mouse_Get_X();
int GR_Window_Mouse_Get_Y();
void GR_Window_Mouse_Set(int x, int y);
// Device 0's pointer in room coordinates through one view slot; the port-space point when
// the slot maps nothing.
float GR_Window_View_Mouse_Get_X(int view);
float GR_Window_View_Mouse_Get_Y(int view);
// Whether the game start shows the cursor: the options' setting, then false after the
// cursor was set to cr_none (-1) and true after any other constant. Defined here, the lowest
// layer that writes it.
extern bool ShowCursor;

// The cursor by its script constant (cr_default 0, cr_none -1, ... cr_size_all -22). A
// constant without a cursor is stored and changes nothing else.
void GR_Window_Set_Cursor(int constant);
int GR_Window_Get_Cursor();
// Focus and size changes from the window (installed as the host's change handler): focus sets
// the has-focus flag; a size change the user made, while windowed, becomes the pending
// window size and asks for a display reset at the next frame, the first one after start-up
// excepted (it reports the size the window was made with).
void GR_Window_OnChange(int change, int width, int height);
bool GR_Window_Has_Focus();

// The start-up cursor: the arrow with constant 0 when shown, none with -1 when hidden.
void GR_Window_Init_Cursor(bool shown);

// One entry per view slot, filled by the room drawing for visible views.
struct ViewMouseMap
{
    bool set = false;
    float portX = 0, portY = 0, portW = 0, portH = 0;
    float viewX = 0, viewY = 0, viewW = 0, viewH = 0;
    float angle = 0;
    int surfaceId = -1;
};
void GR_Window_Clear_View(int slot);
void GR_Window_Set_View(int slot, float portX, float portY, float portW, float portH, float viewX,
                        float viewY, float viewW, float viewH, float angle, int surfaceId);
// The size the ports are laid out in (the application surface's size, or the window's).
void GR_Window_Set_Port_Space(float width, float height);

// Window pixels to room coordinates: through the letterbox into port space, then through the
// view whose port holds the point (view < 0), or through the given view slot. False when no
// view maps it; the outputs are then the port-space point.
bool GR_Window_To_Room(float windowX, float windowY, int view, float* roomX, float* roomY);
// Room coordinates to window pixels through a view slot (the current view for draw_getpixel).
void GR_Window_Room_To_Screen(float roomX, float roomY, int view, int* windowX, int* windowY);

// What the renderer asks of the world: the view being drawn and the current room's size.
// The room drawing installs them; unset, view 0 and the window's size are used.
struct RenderWorldQueries
{
    int (*currentView)() = nullptr;
    int (*roomWidth)() = nullptr;
    int (*roomHeight)() = nullptr;
    // Device 0's pointer: in window pixels, and in room coordinates through the view under it.
    void (*windowMouse)(int* x, int* y) = nullptr;
    void (*roomMouse)(int* x, int* y) = nullptr;
};
extern RenderWorldQueries WorldQueries;
