/*
 * Keeps the window's state and converts points between window pixels, port space and the room. A
 * mouse position passes through the letterbox into port space and then through a view's port, area
 * and angle into the room, using the letterbox, port size and view slots stored beforehand. Size
 * and full-screen changes are only recorded in Display with a reset request, while caption, cursor
 * and position go straight to the host window. Host events come back through one handler that
 * updates the focus flag and the pending size.
 */
#include "render/GameWindow.h"

#include "host/Window.h"
#include "render/Graphics.h"

#include <cmath>
#include <string>

// Its windowMouse callback may be null, and WindowMouse then answers 0, 0.
RenderWorldQueries WorldQueries;

namespace
{
// Stored with the top byte at 0xFF; the setter forces it and the getter masks it off.
uint32_t WindowColour = 0xFF000000u;
LetterboxRect Letterbox;
ViewMouseMap Views[8];
// Zero stands for not set, in which case ToPortSpace uses the client size.
float PortSpaceW = 0, PortSpaceH = 0;
std::string Caption;
bool HasFocus = true;
// Makes the handler swallow the first resize event it would otherwise act on, then stays false.
bool SkipNextSize = true;
int CursorConstant = 0;

// The system cursor of each script constant 0, -1, ..., -22; HOST_CURSOR_NONE hides it.
constexpr int CursorOf[23] = {
    HOST_CURSOR_ARROW,   HOST_CURSOR_NONE,     HOST_CURSOR_ARROW,  HOST_CURSOR_CROSS,    HOST_CURSOR_IBEAM,
    HOST_CURSOR_NONE,    HOST_CURSOR_SIZENESW, HOST_CURSOR_SIZENS, HOST_CURSOR_SIZENWSE, HOST_CURSOR_SIZEWE,
    HOST_CURSOR_UPARROW, HOST_CURSOR_WAIT,     HOST_CURSOR_HAND,   HOST_CURSOR_NO,       HOST_CURSOR_NO,
    HOST_CURSOR_NO,      HOST_CURSOR_NO,       HOST_CURSOR_NO,     HOST_CURSOR_NO,       HOST_CURSOR_APPSTART,
    HOST_CURSOR_HELP,    HOST_CURSOR_HAND,     HOST_CURSOR_SIZEALL};

// Window pixels to port space through the letterbox.
void ToPortSpace(float wx, float wy, float* px, float* py)
{
    // Works on a copy so the fallback below does not overwrite the stored rectangle. With a
    // letterbox at x 100, 800 wide, and a port space 400 wide, window x 500 gives (500 - 100) *
    // 400 / 800 = 200.
    LetterboxRect l = Letterbox;
    float sw = PortSpaceW > 0 ? PortSpaceW : static_cast<float>(Display.clientWidth);
    float sh = PortSpaceH > 0 ? PortSpaceH : static_cast<float>(Display.clientHeight);
    if (l.width <= 0 || l.height <= 0)
        l = {0, 0, static_cast<float>(Display.clientWidth), static_cast<float>(Display.clientHeight)};
    *px = l.width > 0 ? (wx - l.x) * sw / l.width : wx;
    *py = l.height > 0 ? (wy - l.y) * sh / l.height : wy;
}

void ThroughView(const ViewMouseMap& v, float px, float py, float* rx, float* ry)
{
    // Port to view, then about the view's centre by its angle.
    float fx = v.portW != 0 ? (px - v.portX) / v.portW : 0, fy = v.portH != 0 ? (py - v.portY) / v.portH : 0;
    // The fraction across the port is applied to the view: halfway across, with viewX 100 and
    // viewW 200, gives 200. A port of zero size uses fraction 0. Nothing is clamped, so points
    // outside the port land outside the view.
    float x = v.viewX + fx * v.viewW, y = v.viewY + fy * v.viewH;
    if (v.angle != 0)
    {
        float cx = v.viewX + v.viewW / 2, cy = v.viewY + v.viewH / 2;
        // The factor is pi / 180, turning degrees into radians.
        float a = v.angle * 0.017453292f, c = std::cos(a), s = std::sin(a);
        float dx = x - cx, dy = y - cy;
        x = cx + dx * c - dy * s;
        y = cy + dx * s + dy * c;
    }
    *rx = x;
    *ry = y;
}
} // namespace

void GR_Window_Set_Colour(uint32_t colour)
{
    WindowColour = (colour & 0xFFFFFFu) | 0xFF000000u;
}

uint32_t GR_Window_Get_Colour()
{
    return WindowColour & 0xFFFFFFu;
}

void GR_Window_Set_Letterbox(float x, float y, float width, float height)
{
    Letterbox = {x, y, width, height};
}

LetterboxRect GR_Window_Get_Letterbox()
{
    return Letterbox;
}

void GR_Window_Clear_View(int slot)
{
    if (slot >= 0 && slot < 8) Views[slot] = ViewMouseMap();
}

void GR_Window_Set_View(int slot, float portX, float portY, float portW, float portH, float viewX,
                        float viewY, float viewW, float viewH, float angle, int surfaceId)
{
    if (slot < 0 || slot >= 8) return;
    // The leading true marks the slot as set, which the lookups test before using it.
    Views[slot] = {true, portX, portY, portW, portH, viewX, viewY, viewW, viewH, angle, surfaceId};
}

void GR_Window_Set_Port_Space(float width, float height)
{
    PortSpaceW = width;
    PortSpaceH = height;
}

bool GR_Window_To_Room(float wx, float wy, int view, float* rx, float* ry)
{
    float px, py;
    ToPortSpace(wx, wy, &px, &py);
    *rx = px;
    *ry = py;
    if (view >= 0)
    {
        // On this failure the outputs hold the port-space point written above, not zeros.
        if (view >= 8 || !Views[view].set) return false;
        ThroughView(Views[view], px, py, rx, ry);
        return true;
    }
    // The topmost visible view whose port holds the point; else view 0.
    for (int i = 7; i >= 0; --i)
    {
        const ViewMouseMap& v = Views[i];
        // Left and top edges belong to the port, right and bottom do not: a port at 0 with width
        // 400 holds 399 but not 400, so two adjoining ports never both claim a point.
        if (v.set && px >= v.portX && px < v.portX + v.portW && py >= v.portY && py < v.portY + v.portH)
        {
            ThroughView(v, px, py, rx, ry);
            return true;
        }
    }
    if (Views[0].set)
    {
        ThroughView(Views[0], px, py, rx, ry);
        return true;
    }
    return false;
}

void GR_Window_Room_To_Screen(float roomX, float roomY, int view, int* wx, int* wy)
{
    // Without a usable view the room position is taken as the port position unchanged.
    float px = roomX, py = roomY;
    if (view >= 0 && view < 8 && Views[view].set)
    {
        const ViewMouseMap& v = Views[view];
        float x = roomX, y = roomY;
        if (v.angle != 0)
        {
            float cx = v.viewX + v.viewW / 2, cy = v.viewY + v.viewH / 2;
            // The negated angle undoes the rotation ThroughView applies about the same centre, so
            // it must happen before the view is scaled to its port.
            float a = -v.angle * 0.017453292f, c = std::cos(a), s = std::sin(a);
            float dx = x - cx, dy = y - cy;
            x = cx + dx * c - dy * s;
            y = cy + dx * s + dy * c;
        }
        // The inverse of ThroughView's scaling, with a zero view size giving the port's edge. The
        // later floor rounds downwards, so -0.5 becomes -1 rather than 0.
        px = v.portX + (v.viewW != 0 ? (x - v.viewX) / v.viewW * v.portW : 0);
        py = v.portY + (v.viewH != 0 ? (y - v.viewY) / v.viewH * v.portH : 0);
    }
    *wx = static_cast<int>(std::floor(px));
    *wy = static_cast<int>(std::floor(py));
}

LetterboxRect GR_Window_Compute_Letterbox(int W, int H, int A, int B, bool keepAspect)
{
    LetterboxRect r = {0, 0, static_cast<float>(W), static_cast<float>(H)};
    // Also guards the divisions below; the rectangle is then the whole window.
    if (!keepAspect || A <= 0 || B <= 0 || W <= 0 || H <= 0) return r;
    const float aspect = static_cast<float>(static_cast<double>(A) / B);
    // A window taller than the aspect allows gets space above and below, otherwise at the sides.
    // For 800 by 800 and A:B of 2:1, the height is 400 and y is 200.
    if (static_cast<float>(H) > static_cast<float>(W) / aspect)
    {
        const float h = static_cast<float>(static_cast<double>(B) / A) * static_cast<float>(W);
        const float top = std::trunc((static_cast<float>(H) - h) * 0.5f);
        r.y = top;
        // Truncating the far edge and subtracting the near one keeps both on whole pixels. For 100
        // by 100 at 3:2, h is about 66.67, top is 16 and the height is 82 - 16 = 66.
        r.height = std::trunc(top + h) - top;
    }
    else
    {
        const float w = static_cast<float>(H) * aspect;
        const float left = std::trunc((static_cast<float>(W) - w) * 0.5f);
        r.x = left;
        r.width = std::trunc(left + w) - left;
    }
    return r;
}

void GR_Window_Set_Caption(const char* utf8)
{
    // Null becomes an empty caption. The string is kept here because the getter hands out a
    // pointer into it, valid only until the next change.
    Caption = utf8 != nullptr ? utf8 : "";
    HostWindow_SetCaption(Caption.c_str());
}

const char* GR_Window_Get_Caption()
{
    return Caption.c_str();
}

void GR_Window_Set_Cursor(int constant)
{
    // Remembered even when out of range, so the getter returns it although the host cursor stays
    // as it was. The negated constant is the table index: -21 picks entry 21, the hand.
    CursorConstant = constant;
    if (constant > 0 || constant < -22) return;
    HostWindow_SetCursor(CursorOf[-constant]);
}

int GR_Window_Get_Cursor()
{
    return CursorConstant;
}

void GR_Window_Set_Fullscreen(bool on)
{
    // Leaving early on no change matters: a repeated switch to full screen would otherwise replace
    // the remembered windowed size with the full-screen one.
    if (Display.fullScreen == on) return;
    if (on)
    {
        Display.rememberedWidth = Display.backBufferWidth;
        Display.rememberedHeight = Display.backBufferHeight;
    }
    Display.fullScreen = on;
    Display.resetRequested = true;
}

bool GR_Window_Get_Fullscreen()
{
    return Display.fullScreen;
}

void GR_Window_Set_Position(int x, int y)
{
    HostWindow_SetPosition(x, y);
}

void GR_Window_Set_Size(int width, int height)
{
    // The pending size is stored even in full screen, but there it requests no reset.
    Display.pendingWidth = width;
    Display.pendingHeight = height;
    if ((width != Display.clientWidth || height != Display.clientHeight) && !Display.fullScreen)
        Display.resetRequested = true;
}

void GR_Window_Set_Rectangle(int x, int y, int width, int height)
{
    GR_Window_Set_Position(x, y);
    GR_Window_Set_Size(width, height);
    // Set even if the size did not change and no reset was requested.
    Display.keepPosition = true;
}

void GR_Window_Center()
{
    int dw = 0, dh = 0, ow = 0, oh = 0;
    HostWindow_DesktopSize(&dw, &dh);
    HostWindow_GetOuterSize(&ow, &oh);
    // A window larger than the desktop gets a negative position: 1200 wide on 1000 gives -100.
    HostWindow_SetPosition((dw - ow) / 2, (dh - oh) / 2);
}

int GR_Window_Get_X()
{
    int x = 0, y = 0;
    HostWindow_GetPosition(&x, &y);
    return x;
}

int GR_Window_Get_Y()
{
    int x = 0, y = 0;
    HostWindow_GetPosition(&x, &y);
    return y;
}

int GR_Window_Get_Width()
{
    return Display.clientWidth;
}

int GR_Window_Get_Height()
{
    return Display.clientHeight;
}

namespace
{
void WindowMouse(int* x, int* y)
{
    *x = *y = 0;
    if (WorldQueries.windowMouse != nullptr) WorldQueries.windowMouse(x, y);
}
} // namespace

int GR_Window_Mouse_Get_X()
{
    int x, y;
    WindowMouse(&x, &y);
    return x;
}

int GR_Window_Mouse_Get_Y()
{
    int x, y;
    WindowMouse(&x, &y);
    return y;
}

void GR_Window_Mouse_Set(int x, int y)
{
    // Without focus the request is dropped, so the pointer is not pulled away from another window.
    if (HasFocus) HostWindow_WarpMouse(x, y);
}

void Graphics::SetDisplayMouse(int x, int y)
{
    if (HasFocus) HostWindow_WarpGlobalMouse(x, y);
}

float GR_Window_View_Mouse_Get_X(int view)
{
    int wx, wy;
    WindowMouse(&wx, &wy);
    float rx = 0, ry = 0;
    // The answer is ignored: if no view applies, rx keeps the port-space coordinate.
    GR_Window_To_Room(static_cast<float>(wx), static_cast<float>(wy), view, &rx, &ry);
    return rx;
}

float GR_Window_View_Mouse_Get_Y(int view)
{
    int wx, wy;
    WindowMouse(&wx, &wy);
    float rx = 0, ry = 0;
    GR_Window_To_Room(static_cast<float>(wx), static_cast<float>(wy), view, &rx, &ry);
    return ry;
}

bool ShowCursor = true;

void GR_Window_Init_Cursor(bool shown)
{
    // Constant 0 selects the arrow and -1 the hidden cursor.
    GR_Window_Set_Cursor(shown ? 0 : -1);
}

void GR_Window_OnChange(int change, int width, int height)
{
    switch (change)
    {
    case HOST_WINDOW_FOCUS_GAINED:
        HasFocus = true;
        break;
    case HOST_WINDOW_FOCUS_LOST:
        HasFocus = false;
        break;
    case HOST_WINDOW_RESIZED:
        // Tested before SkipNextSize, so an event ignored for these reasons does not use up the
        // one skip.
        if (Display.fullScreen || width < 1 || height < 1) break;
        if (SkipNextSize)
        {
            SkipNextSize = false;
            break;
        }
        Display.keepPosition = true;
        Display.pendingWidth = width;
        Display.pendingHeight = height;
        // The reset resizes the window itself; its own echo of that size asks for nothing.
        if (width != Display.backBufferWidth || height != Display.backBufferHeight)
            Display.resetRequested = true;
        break;
    default:
        break;
    }
}

bool GR_Window_Has_Focus()
{
    return HasFocus;
}
