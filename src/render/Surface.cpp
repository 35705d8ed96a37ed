/*
 * Keeps a table from surface id to texture and size, and the stack that moves drawing onto a
 * surface and back. Setting a target at index 0 saves the viewport, view, projection flag and
 * target ids in Stack, in step with the render target push in Graphics, and a reset takes both
 * back off. The application surface sits in the same table, but its size is mirrored in
 * AppSurface, which Create and Resize keep current. The drawers look up a surface's texture and
 * hand it to the texture drawers.
 */
#include "render/Surface.h"

#include "render/Device.h"
#include "render/DrawState.h"
#include "render/Graphics.h"
#include "render/Texture.h"
#include "render/TextureDraw.h"
#include "render/TextureTable.h"
#include "runtime/RuntimeError.h"

#include <algorithm>
#include <unordered_map>

ApplicationSurfaceState AppSurface;
bool SurfaceGuiPass = false;

namespace
{
// A saved record is 14 integers: viewport 0-3, view area 4-8, projection flag 9, target ids 10-13.
// 504 integers hold 36 of them.
constexpr int RECORD_INTS = 14, STACK_INTS = 504;

// Pointers into an unordered_map stay valid when it grows, so a CSurface* holds until its own
// entry is erased.
std::unordered_map<int, CSurface>& Table()
{
    static std::unordered_map<int, CSurface> table(128);
    return table;
}
int NextId = 0;
int Targets[4] = {-1, -1, -1, -1};
int Stack[STACK_INTS];
int StackTop = 0; // integers in use
void (*GuiProjection)() = nullptr;
} // namespace

void Surface_SetGuiProjectionHook(void (*hook)())
{
    GuiProjection = hook;
}

CSurface* GR_Surface_Get(int id)
{
    auto it = Table().find(id);
    return it != Table().end() ? &it->second : nullptr;
}

void GR_Surface_ListIds(std::vector<int>* ids)
{
    ids->clear();
    for (const auto& entry : Table())
        ids->push_back(entry.first);
    std::sort(ids->begin(), ids->end());
}

bool GR_Surface_Exists(int id)
{
    return GR_Surface_Get(id) != nullptr;
}

uint32_t* GR_Surface_Read_Pixels(int id, int* width, int* height)
{
    CSurface* s = GR_Surface_Get(id);
    if (s == nullptr) return nullptr;
    const int w = GR_Surface_Get_Width(id), h = GR_Surface_Get_Height(id);
    uint32_t* pixels = Graphics::ReadTexturePixels(GR_Texture_Get(s->texture), 0, 0, w, h);
    if (pixels == nullptr) return nullptr;
    *width = w;
    *height = h;
    return pixels;
}

namespace
{
// Gives 0 both for an id without a surface and for a surface without a texture, so sharing with id
// -1 passes 0 to the device.
DeviceTextureHandle DeviceTexture(int id)
{
    CSurface* s = GR_Surface_Get(id);
    TextureRecord* t = s != nullptr ? GR_Texture_Get(s->texture) : nullptr;
    return t != nullptr ? t->texture : 0;
}
} // namespace

bool GR_Surface_Share_Back_Buffer(int id)
{
    CDevice* d = Graphics_Device();
    if (d == nullptr) return false;
    Graphics::FlushBatch();
    return d->ShareBackBuffer(DeviceTexture(id));
}

bool GR_Surface_Shares_Back_Buffer(int id)
{
    CDevice* d = Graphics_Device();
    const DeviceTextureHandle h = DeviceTexture(id);
    // Without the h != 0 test, a missing surface would match a device whose SharedTexture() is 0.
    return d != nullptr && h != 0 && d->SharedTexture() == h;
}

// With -1 a new id is taken. With another id the entry must exist and its old texture must have
// been freed, since the texture number is overwritten here; Resize meets both conditions.
int GR_Surface_Create(int width, int height, int existingId)
{
    int id = existingId;
    if (id == -1)
    {
        while (Table().count(NextId) != 0)
            ++NextId;
        id = NextId++;
        Table()[id] = CSurface{id, -1, 0, 0};
    }
    CSurface* s = GR_Surface_Get(id);
    if (s == nullptr) return -1;
    int texture = GR_Texture_Create_Blank(width, height, true);
    // A failed texture removes the entry, even one that existed before the call, so a failed
    // resize ends with no surface.
    if (texture < 0)
    {
        if (id == AppSurface.id) AppSurface.width = AppSurface.height = 1;
        Table().erase(id);
        return -1;
    }
    s->texture = texture;
    s->width = width;
    s->height = height;
    if (id == AppSurface.id)
    {
        AppSurface.width = width;
        AppSurface.height = height;
    }
    return id;
}

int GR_Surface_Get_Width(int id)
{
    if (id == AppSurface.id) return AppSurface.width;
    CSurface* s = GR_Surface_Get(id);
    return s != nullptr ? s->width : -1;
}

int GR_Surface_Get_Height(int id)
{
    if (id == AppSurface.id) return AppSurface.height;
    CSurface* s = GR_Surface_Get(id);
    return s != nullptr ? s->height : -1;
}

int GR_Surface_Get_Texture(int id)
{
    CSurface* s = GR_Surface_Get(id);
    return s != nullptr ? s->texture : -1;
}

int GR_Surface_Current_Target(int index)
{
    return index >= 0 && index < 4 ? Targets[index] : -1;
}

CSurface* GR_Surface_Free_Texture(int id)
{
    CSurface* s = GR_Surface_Get(id);
    if (s == nullptr) return nullptr;
    // The loop stops after one reset because the reset rewrites Targets. The entry stays in the
    // table with texture -1, which lets Resize fill it again under the same id.
    for (int t : Targets)
        if (t == id)
        {
            GR_Surface_Reset_Target();
            break;
        }
    if (s->texture >= 0) GR_Texture_Free(s->texture);
    s->texture = -1;
    return s;
}

bool GR_Surface_Free(int id, bool force)
{
    if (id == AppSurface.id && !force) return false;
    if (GR_Surface_Get(id) == nullptr) return false;
    // Queued vertices may still use this texture or target, so they are drawn before it goes.
    Graphics::FlushBatch();
    GR_Surface_Free_Texture(id);
    Table().erase(id);
    return true;
}

bool GR_Surface_Resize(int id, int width, int height)
{
    Graphics::FlushBatch();
    CSurface* s = GR_Surface_Free_Texture(id);
    if (s == nullptr) return false;
    s->width = s->height = 0;
    if (id == AppSurface.id) AppSurface.width = AppSurface.height = 1;
    return GR_Surface_Create(width, height, id) == id;
}

bool GR_Surface_Set_Target_Ext(int index, int id)
{
    if (index < 0 || index > 3 || !Graphics_HasDevice()) return false;
    Graphics::FlushBatch();
    CSurface* s = GR_Surface_Get(id);
    if (s == nullptr) return false;
    if (Targets[index] == id) return true;
    TextureRecord* record = GR_Texture_Get(s->texture);
    // StackTop moves in steps of 14, so 490 still passes and the record fills 490 to 503, while a
    // full stack at 504 is refused.
    if (record == nullptr || StackTop > STACK_INTS - 8) return false;
    // Indexes 1 to 3 save no record of their own. A reset puts all four ids back from the record
    // made for index 0.
    if (index != 0)
    {
        Targets[index] = id;
        return Graphics::SetRenderTarget(index, record);
    }
    int viewport[4];
    float view[5];
    GR_D3D_Get_Viewport(viewport);
    GR_D3D_Get_View_Area(view);
    // The record is written above StackTop and counts once StackTop moves, after both device calls
    // succeed. A failure before that leaves the stack as it was.
    int* r = Stack + StackTop;
    for (int i = 0; i < 4; ++i)
        r[i] = viewport[i];
    // Fractions of the view are cut off: 100.7 comes back as 100.
    for (int i = 0; i < 5; ++i)
        r[4 + i] = static_cast<int>(view[i]);
    r[9] = GameOrthoProjection ? 1 : 0;
    for (int i = 0; i < 4; ++i)
        r[10 + i] = Targets[i];
    if (!Graphics::PushRenderTargets())
    {
        ShowError(
            "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().",
            false);
        return false;
    }
    if (!Graphics::SetRenderTarget(0, record))
    {
        Graphics::PopRenderTargets();
        return false;
    }
    StackTop += RECORD_INTS;
    GR_D3D_Set_Viewport(0, 0, s->width, s->height);
    GR_D3D_Set_View_Area(0, 0, static_cast<float>(s->width), static_cast<float>(s->height), 0);
    Targets[0] = id;
    return true;
}

bool GR_Surface_Set_Target(int id)
{
    return GR_Surface_Set_Target_Ext(0, id);
}

bool GR_Surface_Reset_Target()
{
    if (!Graphics_HasDevice()) return false;
    Graphics::FlushBatch();
    if (!Graphics::PopRenderTargets()) return false;
    if (StackTop < RECORD_INTS)
    {
        Targets[0] = -1;
        return false;
    }
    StackTop -= RECORD_INTS;
    const int* r = Stack + StackTop;
    for (int i = 0; i < 4; ++i)
        Targets[i] = r[10 + i];
    GameOrthoProjection = r[9] != 0;
    // The target ids and projection flag are restored by now; the hook stands in for the saved
    // viewport and view.
    if (SurfaceGuiPass && GuiProjection != nullptr)
    {
        GuiProjection();
        return true;
    }
    GR_D3D_Set_Viewport(r[0], r[1], r[2], r[3]);
    GR_D3D_Set_View_Area(static_cast<float>(r[4]), static_cast<float>(r[5]), static_cast<float>(r[6]),
                         static_cast<float>(r[7]), static_cast<float>(r[8]));
    return true;
}

void GR_Surface_Free_All()
{
    for (auto& [id, s] : Table())
    {
        for (int& t : Targets)
            if (t == id) t = -1;
        if (s.texture >= 0) GR_Texture_Free(s.texture);
    }
    Table().clear();
    StackTop = 0;
    AppSurface.id = SURFACE_UNSET;
}

void GR_Surface_Reset_Table()
{
    GR_Surface_Free_All();
    NextId = 0;
    for (int& t : Targets)
        t = -1;
}

bool GR_Draw_Surface(int id, float x, float y)
{
    CSurface* s = GR_Surface_Get(id);
    return s != nullptr && GR_Texture_Draw(s->texture, x, y);
}

bool GR_Draw_Surface_Ext(int id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                         float alpha)
{
    CSurface* s = GR_Surface_Get(id);
    return s != nullptr && GR_Texture_Draw_Ext(s->texture, 0, 0, x, y, xScale, yScale, angle, colour, alpha);
}

bool GR_Draw_Surface_Stretched(int id, float x, float y, float width, float height, uint32_t colour,
                               float alpha)
{
    CSurface* s = GR_Surface_Get(id);
    // The negated tests also turn away NaN, and the size tests prevent a division by zero below. A
    // surface 320 wide drawn 640 wide gets a scale of 2.
    if (s == nullptr || !(width > 0) || !(height > 0) || s->width <= 0 || s->height <= 0) return false;
    return GR_Texture_Draw_Ext(s->texture, 0, 0, x, y, width / static_cast<float>(s->width),
                               height / static_cast<float>(s->height), 0, colour, alpha);
}

bool GR_Draw_Surface_Part(int id, float left, float top, float width, float height, float x, float y,
                          float xScale, float yScale, uint32_t colour, float alpha)
{
    CSurface* s = GR_Surface_Get(id);
    return s != nullptr &&
           GR_Texture_Draw_Part(s->texture, left, top, width, height, x, y, xScale, yScale, colour, alpha);
}

bool GR_Draw_Surface_General(int id, float left, float top, float width, float height, float x, float y,
                             float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                             uint32_t c4, float alpha)
{
    CSurface* s = GR_Surface_Get(id);
    return s != nullptr && GR_Texture_Draw_General(s->texture, left, top, width, height, x, y, xScale, yScale,
                                                   angle, c1, c2, c3, c4, alpha);
}

bool GR_Draw_Surface_Tiled(int id, float x, float y, float xScale, float yScale, float regionWidth,
                           float regionHeight, uint32_t colour, float alpha)
{
    CSurface* s = GR_Surface_Get(id);
    // Tiles both ways over a region that starts at (0, 0), with (x, y) setting the phase of the
    // pattern.
    return s != nullptr && GR_Texture_Draw_Tiled(s->texture, 0, 0, x, y, xScale, yScale, true, true, 0, 0,
                                                 regionWidth, regionHeight, colour, alpha);
}
