#include "render/GameWindow.h"

#include "render/Graphics.h"

#include <cmath>

RenderWorldQueries WorldQueries;

namespace
{
uint32_t WindowColour = 0xFF000000u;
LetterboxRect Letterbox;
ViewMouseMap Views[8];
float PortSpaceW = 0, PortSpaceH = 0;

// Window pixels to port space through the letterbox.
void ToPortSpace(float wx, float wy, float* px, float* py)
{
    LetterboxRect l = Letterbox;
    float sw = PortSpaceW > 0 ? PortSpaceW : static_cast<float>(Display.clientWidth);
    float sh = PortSpaceH > 0 ? PortSpaceH : static_cast<float>(Display.clientHeight);
    if (l.width <= 0 || l.height <= 0) l = {0, 0, static_cast<float>(Display.clientWidth), static_cast<float>(Display.clientHeight)};
    *px = l.width > 0 ? (wx - l.x) * sw / l.width : wx;
    *py = l.height > 0 ? (wy - l.y) * sh / l.height : wy;
}

void ThroughView(const ViewMouseMap& v, float px, float py, float* rx, float* ry)
{
    // Port to view, then about the view's centre by its angle.
    float fx = v.portW != 0 ? (px - v.portX) / v.portW : 0, fy = v.portH != 0 ? (py - v.portY) / v.portH : 0;
    float x = v.viewX + fx * v.viewW, y = v.viewY + fy * v.viewH;
    if (v.angle != 0)
    {
        float cx = v.viewX + v.viewW / 2, cy = v.viewY + v.viewH / 2;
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

void GR_Window_Set_View(int slot, float portX, float portY, float portW, float portH, float viewX, float viewY,
                        float viewW, float viewH, float angle, int surfaceId)
{
    if (slot < 0 || slot >= 8) return;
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
        if (view >= 8 || !Views[view].set) return false;
        ThroughView(Views[view], px, py, rx, ry);
        return true;
    }
    // The topmost visible view whose port holds the point; else view 0.
    for (int i = 7; i >= 0; --i)
    {
        const ViewMouseMap& v = Views[i];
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
    float px = roomX, py = roomY;
    if (view >= 0 && view < 8 && Views[view].set)
    {
        const ViewMouseMap& v = Views[view];
        float x = roomX, y = roomY;
        if (v.angle != 0)
        {
            float cx = v.viewX + v.viewW / 2, cy = v.viewY + v.viewH / 2;
            float a = -v.angle * 0.017453292f, c = std::cos(a), s = std::sin(a);
            float dx = x - cx, dy = y - cy;
            x = cx + dx * c - dy * s;
            y = cy + dx * s + dy * c;
        }
        px = v.portX + (v.viewW != 0 ? (x - v.viewX) / v.viewW * v.portW : 0);
        py = v.portY + (v.viewH != 0 ? (y - v.viewY) / v.viewH * v.portH : 0);
    }
    *wx = static_cast<int>(std::floor(px));
    *wy = static_cast<int>(std::floor(py));
}
