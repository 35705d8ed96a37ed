/*
 * Drives a frame of the current room from one function, Room_DrawFrame, and holds the state its
 * helpers share: the view number, the port scales, the back-buffer sharing and the cached lists of
 * draw-event handlers. Each visible view goes through Room_DrawView, which layers backgrounds
 * around the depth merge of Room_DrawByDepth. Game handlers run in the middle of these walks and
 * may change the room, so the walks take the next link before a call. Order matters: the
 * application surface is prepared before the views are scaled to it, tiles are sorted before they
 * are merged, and the letterbox is recorded before the GUI mapping is computed from it.
 */
#include "world/RoomDraw.h"

#include "assets/particles/Particle.h"
#include "base/Console.h"
#include "base/VectorMath.h"
#include "input/InputState.h"
#include "render/DrawState.h"
#include "render/GameWindow.h"
#include "render/GuiSize.h"
#include "render/RenderState.h"
#include "render/Surface.h"
#include "render/Transform3D.h"
#include "runtime/RuntimeError.h"
#include "world/Event.h"
#include "world/Instance.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/RoomTransition.h"
#include "runtime/Profiler.h"

#include <cmath>

ApplicationSurfaceSettings AppSurfaceSettings;

namespace
{
// Hooks copied in by RoomDraw_SetAssetDrawers. A member may be null, so each call through one is
// guarded.
RoomAssetDrawers Drawers;
int CurrentView = 0;
// Application-surface pixels per unit of port space, worked out by Room_UpdateViews and used to
// place view ports. Passes over the whole window set them to 1.
float ScaleX = 1, ScaleY = 1;
bool GuiPass = false;

// Never gives less than 1 in either direction, so a window without a client area still yields a
// usable viewport and projection.
void WindowSize(int* w, int* h)
{
    *w = Display.clientWidth > 0 ? Display.clientWidth : 1;
    *h = Display.clientHeight > 0 ? Display.clientHeight : 1;
}

bool Drawable(const CInstance* i)
{
    return !i->i_marked && !i->i_deactivated && i->i_visible;
}

// The active instances with a handler for each draw event but Draw itself (which the depth
// merge visits, handler or not), deepest first as the events visit them, so an event walks
// its handlers rather than every instance. They are made again when an instance list of the
// room (made, destroyed, moved in depth, activated), an instance's object, or any object's
// handlers or parent change; the storage stays, so a frame allocates nothing.
constexpr int DRAW_SUBTYPES[] = {64, 72, 73, 74, 75, 76, 77};
// Seven subtypes take bits 0 to 6 of an object's mask, which leaves bit 7 free for MASK_UNKNOWN.
// An eighth subtype would collide with it and need a wider mask type.
constexpr int DRAW_LISTS = sizeof DRAW_SUBTYPES / sizeof DRAW_SUBTYPES[0];
std::vector<CInstance*> DrawLists[DRAW_LISTS];
// The room and the two change counters the lists were built from; RefreshDrawLists rebuilds when
// one of the three differs.
const CRoom* DrawListsRoom = nullptr;
uint64_t DrawListsStamp = 0, DrawListsEventsVersion = 0;
// What DrawEventList returns for a subtype outside the table, so that it can return a reference in
// every case.
const std::vector<CInstance*> NoInstances;
// Which of the lists each object's instances join (bit k for DRAW_SUBTYPES[k]), by object
// index, found once per remaking: games that make and destroy instances every frame remake
// the lists every frame.
constexpr uint8_t MASK_UNKNOWN = 0x80;
std::vector<uint8_t> ObjectDrawMasks;

// Works out an object's mask on first request and remembers it until the next rebuild. An object
// handling 64 and 73 gets bits 0 and 2, so 5. A negative index turns into a huge size_t, misses
// the table and is computed without being cached.
uint8_t DrawMask(const CObject* o)
{
    uint8_t* slot = static_cast<size_t>(o->index) < ObjectDrawMasks.size()
                        ? &ObjectDrawMasks[static_cast<size_t>(o->index)]
                        : nullptr;
    if (slot != nullptr && *slot != MASK_UNKNOWN) return *slot;
    uint8_t mask = 0;
    for (int k = 0; k < DRAW_LISTS; ++k)
        if (o->HasEvent(EVENT_DRAW, DRAW_SUBTYPES[k])) mask = static_cast<uint8_t>(mask | (1u << k));
    if (slot != nullptr) *slot = mask;
    return mask;
}

void RefreshDrawLists()
{
    if (CurrentRoom == DrawListsRoom && RoomInstanceListChanges == DrawListsStamp &&
        ObjectEventsVersion == DrawListsEventsVersion)
        return;
    for (std::vector<CInstance*>& list : DrawLists)
        list.clear();
    // The keys are stored before the null check, so having no room also counts as up to date and
    // leaves the lists empty.
    DrawListsRoom = CurrentRoom;
    DrawListsStamp = RoomInstanceListChanges;
    DrawListsEventsVersion = ObjectEventsVersion;
    if (CurrentRoom == nullptr) return;
    // Forgets the masks of the last build, since handlers or parents may have changed, and sizes
    // the table to the current number of objects.
    ObjectDrawMasks.assign(static_cast<size_t>(Object_Count()), MASK_UNKNOWN);
    // Walking back from the last instance gives the lists their deepest-first order. Visibility is
    // not tested here, so it has to be checked when an event runs.
    for (CInstance* inst = CurrentRoom->active.last; inst != nullptr; inst = inst->i_prev)
        if (const CObject* o = inst->i_object)
            if (const uint8_t mask = DrawMask(o))
                for (int k = 0; k < DRAW_LISTS; ++k)
                    if (mask & (1u << k)) DrawLists[k].push_back(inst);
}

const std::vector<CInstance*>& DrawEventList(int subtype)
{
    // The result refers to shared storage that a later rebuild clears and refills.
    // ForEachDrawHandler therefore stops reading it once an instance list has changed.
    RefreshDrawLists();
    for (int k = 0; k < DRAW_LISTS; ++k)
        if (DRAW_SUBTYPES[k] == subtype) return DrawLists[k];
    return NoInstances;
}

void SetDepth(float depth)
{
    // The cap keeps room content in front of the backgrounds, which Room_DrawView draws at 12000:
    // a depth of 15000 becomes 11000. It affects the drawing depth alone; the merge order still
    // uses the uncapped value.
    GR_3D_Set_Depth(depth < 11000.0f ? depth : 11000.0f);
}

void DrawInstance(CInstance* inst)
{
    // The depth is set before the handler runs, so whatever the handler draws lands at the
    // instance's own depth.
    SetDepth(inst->i_depth);
    // The cached answer, without HasEvent's range checks: drawn for every instance every frame.
    if (inst->i_object != nullptr && inst->i_object->Resolve(EVENT_DRAW, 0).event != nullptr)
        PerformEventInstance(inst, inst, EVENT_DRAW, 0);
    else if (Drawers.instanceSprite != nullptr)
        Drawers.instanceSprite(inst);
}

void DrawTile(const RoomTile& t, const ViewBounds& rect)
{
    // A negative scale puts the far corner before the origin: x 100, width 32 and xscale -1 give
    // x2 = 68. The fmin and fmax calls below put the corners in order for the overlap test, which
    // also accepts a tile that just touches the edge.
    SetDepth(t.depth);
    float x2 = t.x + t.width * t.xscale, y2 = t.y + t.height * t.yscale;
    if (rect.right >= std::fmin(t.x, x2) && rect.bottom >= std::fmin(t.y, y2) &&
        std::fmax(t.x, x2) >= rect.left && std::fmax(t.y, y2) >= rect.top && Drawers.tile != nullptr)
        Drawers.tile(t);
}

void DrawBackgrounds(const ViewBounds& rect, bool foreground)
{
    // Called once for each layer; the foreground flag picks the slots drawn behind or in front of
    // the depth merge.
    if (Drawers.background == nullptr) return;
    for (const RoomBackground& b : CurrentRoom->backgrounds)
        if (b.visible && b.foreground == foreground) Drawers.background(b, rect);
}

// The view following its instance, bounded by the room and the view's speed.
void FollowInstance(RoomView& v)
{
    CInstance* target = nullptr;
    // Values from OBJECT_INDEX_LIMIT up are instance ids; lower ones are object indices, for which
    // the first valid instance in the object's instancesAll list is followed.
    if (v.object >= OBJECT_INDEX_LIMIT)
    {
        CInstance* i = Instance_Lookup(v.object);
        if (i != nullptr && i->IsValid()) target = i;
    }
    else if (CObject* o = Object_Lookup(v.object))
    {
        for (ObjectInstanceNode* n = o->instancesAll.head; n != nullptr; n = n->next)
            if (n->instance->IsValid())
            {
                target = n->instance;
                break;
            }
    }
    // With nothing to follow, the view stays where it is, without being bounded by the room.
    if (target == nullptr) return;
    float ix = std::floor(target->i_x), iy = std::floor(target->i_y);
    // Moves one axis just far enough to keep the target a border away from the view's edges. With
    // the view at 0, size 640, border 100 and target at 600, 700 passes 640, so n = 60; a speed of
    // 10 then holds this frame's move to 10.
    auto axis = [](float at, float pos, float size, float border, float roomSize, int speed)
    {
        float n;
        // The two borders meet or overlap, so no free zone is left between them and the target is
        // centred instead.
        if (2 * border >= size)
            n = at - size / 2;
        else if (pos > at - border)
            n = at - border;
        else if (at + border > pos + size)
            n = at + border - size;
        else
            n = pos;
        // The far edge is applied last and wins when the view is larger than the room: size 640 in
        // a room of 320 gives 0, then -320.
        if (n < 0) n = 0;
        if (n + size > roomSize) n = roomSize - size;
        // A negative speed means no limit, and 0 holds the view still. This comes after the room
        // bounds, so a view that starts outside the room may take several frames to come back in.
        if (speed >= 0)
        {
            if (n - pos > speed) n = pos + speed;
            if (pos - n > speed) n = pos - speed;
        }
        return n;
    };
    v.xview = axis(ix, v.xview, v.wview, static_cast<float>(v.hborder),
                   static_cast<float>(CurrentRoom->width), v.hspeed);
    v.yview = axis(iy, v.yview, v.hview, static_cast<float>(v.vborder),
                   static_cast<float>(CurrentRoom->height), v.vspeed);
}

// Must run before the frame asks about sharing or sets targets, because it can replace the
// surface's id and size.
void PrepareApplicationSurface(int w, int h)
{
    ApplicationSurfaceSettings& s = AppSurfaceSettings;
    if (s.enabled)
    {
        if (!GR_Surface_Exists(AppSurface.id) || AppSurface.id < 0)
        {
            AppSurface.id = -1;
            // A size already set in AppSurface is kept when the surface has to be made again; the
            // window's size is the fallback.
            int id = GR_Surface_Create(AppSurface.width > 0 ? AppSurface.width : w,
                                       AppSurface.height > 0 ? AppSurface.height : h, -1);
            if (id >= 0)
            {
                AppSurface.id = id;
                AppSurface.width = GR_Surface_Get(id)->width;
                AppSurface.height = GR_Surface_Get(id)->height;
                DebugConsole->Output("Application Surface created: w=%d, h=%d\n", AppSurface.width,
                                     AppSurface.height);
            }
            else
                AppSurface.id = SURFACE_UNSET;
        }
        // A resize asked for during a frame waits until here, before the surface becomes this
        // frame's render target. The flag is cleared first, so the request is carried out once.
        if (AppSurface.resizePending && GR_Surface_Exists(AppSurface.id))
        {
            AppSurface.resizePending = false;
            GR_Surface_Resize(AppSurface.id, AppSurface.resizeWidth, AppSurface.resizeHeight);
            DebugConsole->Output("Application Surface resized: w=%d, h=%d\n", AppSurface.width,
                                 AppSurface.height);
        }
    }
    else
    {
        // With the surface off, its recorded size follows the window, because Room_UpdateViews
        // divides this size by the port span to get the view scales.
        AppSurface.width = w;
        AppSurface.height = h;
        if (GR_Surface_Exists(AppSurface.id)) GR_Surface_Free(AppSurface.id, true);
        AppSurface.id = SURFACE_UNSET;
    }
    s.wasEnabled = s.enabled;
}

bool AppSurfaceOn()
{
    // The setting alone is not enough: creation may have failed, and drawing then goes straight to
    // the window.
    return AppSurfaceSettings.enabled && GR_Surface_Exists(AppSurface.id);
}

// The application surface keeps its pixels in the back buffer when it is drawn 1:1 over the
// whole window: the frame then reaches the window without a copy. Anything drawn into the
// back buffer itself (pre- or post-draw, the GUI pass, the cursor, a step) parts the two
// again, with a copy; a game that does so frame after frame is asked less often, up to once
// in 64 frames, until a frame stays shared.
int ShareBackoff = 0, ShareWait = 0;
// Whether sharing was requested for the last frame, not whether it lasted; ShareThisFrame compares
// the two at the start of the next one.
bool SharedLastFrame = false;

bool ShareThisFrame(bool appSurface, int W, int H)
{
    // Sharing was asked for but did not survive the frame, so the pause doubles. A game that parts
    // them every time shares one frame, skips 1, shares one, skips 2, then 4, up to 64. A frame
    // that stays shared sets the pause back to 0.
    if (SharedLastFrame && !GR_Surface_Shares_Back_Buffer(AppSurface.id))
    {
        ShareBackoff = ShareBackoff > 0 ? (ShareBackoff < 64 ? ShareBackoff * 2 : 64) : 1;
        ShareWait = ShareBackoff;
    }
    else if (SharedLastFrame)
        ShareBackoff = 0;
    SharedLastFrame = false;
    // Sharing needs a 1:1 fit, so any size difference rules it out. As this comes before the
    // countdown, frames that could not share anyway do not use up the wait.
    if (!appSurface || !AppSurfaceSettings.drawEnabled || AppSurface.width != W || AppSurface.height != H)
        return false;
    if (ShareWait > 0)
    {
        --ShareWait;
        return false;
    }
    SharedLastFrame = true;
    return true;
}
} // namespace

void RoomDraw_SetAssetDrawers(const RoomAssetDrawers& drawers)
{
    Drawers = drawers;
}

int GR_CurrentView()
{
    return CurrentView;
}

int GR_ApplicationSurface()
{
    return AppSurface.id;
}

namespace
{
// Calls fn on each drawable instance with a handler for the draw event, deepest first. A
// handler that changes an instance list (one made, say) leaves the rest of the walk to the
// live list from where it stood, as a walk of that list would have gone on.
template <typename Fn> void ForEachDrawHandler(int subtype, Fn fn)
{
    // Runs through the cached list while nothing changes and switches to the room's linked list
    // after the first handler that alters an instance list.
    const std::vector<CInstance*>& list = DrawEventList(subtype);
    const uint64_t stamp = RoomInstanceListChanges;
    // Checked again just before each call, since the lists ignore visibility and an earlier
    // handler may have hidden, marked or deactivated this instance.
    auto handles = [subtype](CInstance* i)
    { return Drawable(i) && i->i_object != nullptr && i->i_object->HasEvent(EVENT_DRAW, subtype); };
    for (size_t k = 0; k < list.size(); ++k)
    {
        CInstance* inst = list[k];
        // Taken before the call, because the handler may destroy or move the instance and so
        // change its links.
        CInstance* prev = inst->i_prev;
        if (!handles(inst)) continue;
        fn(inst);
        // With the counter unmoved, the cached order still holds. Otherwise the loop below
        // finishes the event on the live links and returns without touching the cached list again.
        if (stamp == RoomInstanceListChanges) continue;
        for (inst = prev; inst != nullptr; inst = prev)
        {
            prev = inst->i_prev;
            if (handles(inst)) fn(inst);
        }
        return;
    }
}
} // namespace

void Room_PerformDrawEvent(const ViewBounds& rect, int subtype)
{
    // Set again for each event, so a handler sees this pass's area even if an earlier one changed
    // it.
    VisibleArea = rect;
    if (CurrentRoom == nullptr) return;
    ForEachDrawHandler(subtype,
                       [&](CInstance* inst) { PerformEventInstance(inst, inst, EVENT_DRAW, subtype); });
}

bool Room_PerformPreDrawEvent(const ViewBounds& rect, int subtype, bool clearFirst)
{
    VisibleArea = rect;
    bool cleared = false;
    if (CurrentRoom == nullptr) return false;
    // The clear waits until the first handler is about to run and happens at most once. With no
    // handler it is left undone, and the false result tells the caller it is still owed.
    ForEachDrawHandler(subtype,
                       [&](CInstance* inst)
                       {
                           if (clearFirst && !cleared)
                           {
                               GR_Draw_Clear(GR_Window_Get_Colour());
                               cleared = true;
                           }
                           PerformEventInstance(inst, inst, EVENT_DRAW, subtype);
                       });
    return cleared;
}

// Merges three sequences sorted deepest first: instances, tiles and particle depths. At equal
// depth instances go first, then particles, then tiles. With all three at 100 and the next
// instance at 50, the strict comparison with the instance lets it go first, then the particles
// pass with >= against the tile, then the tile is drawn. Needs a current room and tiles already
// sorted.
void Room_DrawByDepth(const ViewBounds& rect)
{
    CInstance* inst = CurrentRoom->active.last;
    auto nextDrawable = [](CInstance* i)
    {
        while (i != nullptr && !Drawable(i))
            i = i->i_prev;
        return i;
    };
    inst = nextDrawable(inst);
    size_t tile = 0;
    // A reference rather than a copy, and its size is read on every test, so tiles added by a
    // handler during the walk are noticed.
    const std::vector<RoomTile>& tiles = CurrentRoom->tiles;
    auto nextTile = [&](size_t t)
    {
        while (t < tiles.size() && !tiles[t].visible)
            ++t;
        return t;
    };
    tile = nextTile(tile);
    // Particle systems drawn by depth: after the instances of equal depth, before the tiles.
    double particles = ParticleSystem_TopDepth();
    // A depth of -100000000 or lower means that no particle system is left to draw.
    auto particlesLeft = [&] { return particles > -100000000.0; };
    while (inst != nullptr || tile < tiles.size() || particlesLeft())
    {
        // With no tile or particle system left to merge, the rest of the walk is instances
        // alone; a tile added by a handler ends this run and is merged by depth again.
        while (inst != nullptr && tile >= tiles.size() && !particlesLeft())
        {
            CInstance* prev = inst->i_prev;
            DrawInstance(inst);
            inst = nextDrawable(prev);
        }
        // The run above may have used up the last instance. Without this exit the final branch
        // would read i_prev through a null pointer.
        if (inst == nullptr && tile >= tiles.size() && !particlesLeft()) break;
        if (particlesLeft() && (inst == nullptr || particles > inst->i_depth) &&
            (tile >= tiles.size() || particles >= tiles[tile].depth))
        {
            GR_3D_Set_Depth(particles < 11000.0 ? static_cast<float>(particles) : 11000.0f);
            ParticleSystem_DrawAtDepth(particles);
            // Moves on to the next particle depth below the one just drawn; a depth is handled in
            // one go.
            particles = ParticleSystem_NextDepth(particles);
        }
        else if (tile < tiles.size() && (inst == nullptr || tiles[tile].depth > inst->i_depth))
        {
            DrawTile(tiles[tile], rect);
            tile = nextTile(tile + 1);
        }
        else
        {
            // The handler may destroy or move the instance: take the next one first.
            CInstance* prev = inst->i_prev;
            DrawInstance(inst);
            inst = nextDrawable(prev);
        }
    }
}

void Room_DrawView(const ViewBounds& rect)
{
    ProfileScope scope(PROFILE_DrawTheRoom);
    // Neither 3D mode nor a shown colour gives 0 and no clear. A shown colour alone gives 1, and 1
    // | 6 = 7; 3D mode alone gives 2 | 6 = 6, which leaves the colour bit out.
    uint32_t flags = (GR_3D_Mode ? 2u : 0u) | (CurrentRoom->showColour ? 1u : 0u);
    if (flags != 0) Graphics::Clear(0xFF000000u | (CurrentRoom->colour & 0xFFFFFF), 1.0f, 0, flags | 6);
    // Event 72 comes before the backgrounds and 73 after the foregrounds, so their drawing falls
    // outside the room's layers. The fixed depths follow that order: 12000 behind, -12000 in
    // front, -13000 for the last event.
    Room_PerformDrawEvent(rect, 72);
    GR_3D_Set_Depth(12000);
    DrawBackgrounds(rect, false);
    Room_DrawByDepth(rect);
    GR_3D_Set_Depth(-12000);
    DrawBackgrounds(rect, true);
    GR_3D_Set_Depth(-13000);
    Room_PerformDrawEvent(rect, 73);
}

void Room_UpdateViews()
{
    if (CurrentRoom == nullptr) return;
    // Without views the eight window slots are emptied, so no view from an earlier room or setting
    // remains registered.
    if (!CurrentRoom->viewsEnabled)
    {
        for (int i = 0; i < 8; ++i)
            GR_Window_Clear_View(i);
        return;
    }
    // The extremes start inverted, so with no visible view max stays below min, which the scale
    // code tests for.
    float minX = 999999, maxX = -999999, minY = 999999, maxY = -999999;
    for (int i = 0; i < 8; ++i)
    {
        RoomView& v = CurrentRoom->views[i];
        GR_Window_Clear_View(i);
        if (!v.visible) continue;
        // The view is moved before it is registered, so the window and this frame's drawing use
        // the same position.
        FollowInstance(v);
        GR_Window_Set_View(i, static_cast<float>(v.xport), static_cast<float>(v.yport),
                           static_cast<float>(v.wport), static_cast<float>(v.hport), v.xview, v.yview,
                           v.wview, v.hview, v.angle, v.surfaceId);
        minX = std::fmin(minX, static_cast<float>(v.xport));
        maxX = std::fmax(maxX, static_cast<float>(v.xport + v.wport));
        minY = std::fmin(minY, static_cast<float>(v.yport));
        maxY = std::fmax(maxY, static_cast<float>(v.yport + v.hport));
    }
    // No visible view: the ports give no scale, and 1 keeps the viewports as laid out.
    ScaleX = maxX > minX ? static_cast<float>(AppSurface.width) / (maxX - minX) : 1.0f;
    // Ports spanning 0 to 360 on a surface 720 high give a scale of 2, and a port of height 180
    // then covers 360 pixels.
    ScaleY = maxY > minY ? static_cast<float>(AppSurface.height) / (maxY - minY) : 1.0f;
    GR_Window_Set_Port_Space(maxX > minX ? maxX - minX : 0, maxY > minY ? maxY - minY : 0);
}

void Room_DrawApplicationSurface(int surface, float x, float y, float W, float H, bool keepAspect,
                                 bool restoreStates)
{
    // Pending drawing goes out first, so the surface is complete before it is used as a source.
    Graphics::FlushBatch();
    CSurface* s = GR_Surface_Get(surface);
    if (s == nullptr || s->texture < 0 || s->width <= 0 || s->height <= 0) return;
    // The room may leave blending, fog, depth or stencil states on, and they would alter the copy,
    // so they are saved and turned off.
    if (restoreStates)
    {
        RenderStateCache::Save();
        for (int id :
             {ERS_CULL, ERS_ZENABLE, ERS_LIGHTING, ERS_FOG, ERS_ALPHABLEND, ERS_ALPHATEST, ERS_STENCIL})
            RenderStateCache::SetRenderState(id, 0);
    }
    LetterboxRect box = GR_Window_Compute_Letterbox(static_cast<int>(W), static_cast<int>(H), s->width,
                                                    s->height, keepAspect);
    float dx = box.x, dy = box.y, dw = box.width, dh = box.height;
    GR_Draw_Surface_Stretched(surface, x + dx, y + dy, dw, dh, 0xFFFFFF, 1);
    // The stretched draw has to reach the device while those states are still off, before they are
    // restored below.
    Graphics::FlushBatch();
    if (restoreStates)
    {
        // Recorded for GUI_ComputeMatrices. A call without restoreStates leaves the GUI mapping as
        // it was.
        GR_Window_Set_Letterbox(x + dx, y + dy, dw, dh);
        RenderStateCache::Restore();
        RenderStateCache::CommitAll();
    }
}

GuiTransform GUI_ComputeMatrices(int W, int H)
{
    // Offsets are measured from the window's centre, so GUI point 0,0 starts at the top left
    // corner. A window of 1280 x 720 gives -640 and -360, and an offsetX of 10 makes the first
    // -630.
    if (GuiSize.maximise)
    {
        GuiTransform t = {GuiSize.scaleX, GuiSize.scaleY, -std::floor(W / 2.0f), -std::floor(H / 2.0f)};
        if (GuiSize.offsetX != GUI_OFFSET_UNSET) t.ox += GuiSize.offsetX;
        if (GuiSize.offsetY != GUI_OFFSET_UNSET) t.oy += GuiSize.offsetY;
        return t;
    }
    LetterboxRect l = GR_Window_Get_Letterbox();
    // Before a letterbox has been recorded, the GUI takes the whole window.
    if (l.width <= 0 || l.height <= 0) l = {0, 0, static_cast<float>(W), static_cast<float>(H)};
    // A GUI size of 0 would scale by infinity; it is taken as unset, like -1.
    const float sx = GuiSize.width > 0 ? l.width / static_cast<float>(GuiSize.width) : 1.0f;
    const float sy = GuiSize.height > 0 ? l.height / static_cast<float>(GuiSize.height) : 1.0f;
    // Half the letterbox, not half the window: a box 720 high in a window 1024 high gives oy =
    // -360, which is 152 pixels below the window's top edge.
    return {sx, sy, -std::floor(l.width / 2), -std::floor(l.height / 2)};
}

void GUI_UpdateMatrix()
{
    int W, H;
    WindowSize(&W, &H);
    const GuiTransform t = GUI_ComputeMatrices(W, H);
    // Scales sit on the diagonal and offsets in the last row. The 1 added to z brings GUI depth 0
    // to the near distance of 1 that GUI_SetProjection uses.
    float m[16] = {t.sx, 0, 0, 0, 0, t.sy, 0, 0, 0, 0, 1, 0, t.ox, t.oy, 1, 1};
    Graphics::SetMatrix(MATRIX_VIEW, m);
    // A zero scale (maximise with scale 0) shows nothing of GUI space: the area stays the
    // window's rather than becoming infinite.
    const float sx = t.sx != 0 ? t.sx : 1.0f, sy = t.sy != 0 ? t.sy : 1.0f;
    // Converting a float outside int's range is undefined in C++, so huge or infinite edges are
    // held at two thousand million either way; a NaN takes the positive limit.
    auto edge = [](float v)
    {
        return std::isfinite(v) && std::fabs(v) < 2e9f ? static_cast<int>(v)
                                                       : (v < 0 ? -2000000000 : 2000000000);
    };
    // Inverts the mapping to find the GUI area the window shows: W 1280, ox -640 and sx 2 give 0
    // to 640. Rounding outwards keeps partly covered units inside.
    VisibleArea = {edge(std::floor((-W / 2.0f - t.ox) / sx)), edge(std::floor((-H / 2.0f - t.oy) / sy)),
                   edge(std::ceil((W / 2.0f - t.ox) / sx)), edge(std::ceil((H / 2.0f - t.oy) / sy))};
}

void RoomDraw_ResetSettings()
{
    GuiSize = GuiSizeSettings{};
    ScaleX = ScaleY = 1;
    GuiPass = false;
}

void GUI_SetProjection()
{
    int W, H;
    WindowSize(&W, &H);
    GR_D3D_Set_Viewport(0, 0, W, H);
    Matrix p;
    // The negative height turns the y axis over, so y grows downwards in GUI space.
    Matrix_Ortho(&p, static_cast<float>(W), static_cast<float>(-H), 1.0f, 32000.0f);
    Graphics::SetMatrix(MATRIX_PROJECTION, p.m);
    GUI_UpdateMatrix();
}

void Room_DrawFrame()
{
    ProfileScope scope(PROFILE_DrawRoom);
    static bool hookInstalled = false;
    // The hooks are installed on the first call, even with no current room; the size queries then
    // answer with the client area.
    if (!hookInstalled)
    {
        Surface_SetGuiProjectionHook(GUI_SetProjection);
        WorldQueries.currentView = GR_CurrentView;
        WorldQueries.roomWidth = []
        { return CurrentRoom != nullptr ? CurrentRoom->width : Display.clientWidth; };
        WorldQueries.roomHeight = []
        { return CurrentRoom != nullptr ? CurrentRoom->height : Display.clientHeight; };
        WorldQueries.windowMouse = [](int* x, int* y)
        {
            *x = DeviceMouseX[0];
            *y = DeviceMouseY[0];
        };
        WorldQueries.roomMouse = [](int* x, int* y)
        {
            *x = GR_Mouse_X();
            *y = GR_Mouse_Y();
        };
    }
    hookInstalled = true;
    if (CurrentRoom == nullptr) return;
    int W, H;
    WindowSize(&W, &H);
    PrepareApplicationSurface(W, H);
    const bool appSurface = AppSurfaceOn();
    // Decided after the surface is prepared, since its id and size may just have changed; -1 asks
    // for no sharing.
    GR_Surface_Share_Back_Buffer(ShareThisFrame(appSurface, W, H) ? AppSurface.id : -1);

    GR_D3D_Set_Viewport(0, 0, W, H);
    GR_D3D_Set_View_Area(0, 0, static_cast<float>(W), static_cast<float>(H), 0);
    ScaleX = ScaleY = 1;
    const ViewBounds whole = {0, 0, W, H};
    const bool clearFirst = CurrentRoom->clearWindow && appSurface;
    // Remains true when the clear was wanted but no handler triggered it. It is paid after the
    // views, and then only if the surface no longer shares the back buffer.
    bool owedClear = clearFirst && !Room_PerformPreDrawEvent(whole, 76, clearFirst);
    // With no application surface the views draw straight into the window, so the clear cannot
    // wait until after them.
    if (!clearFirst && !appSurface && CurrentRoom->clearWindow) GR_Draw_Clear(GR_Window_Get_Colour());

    if (appSurface) GR_Surface_Set_Target_Ext(0, AppSurface.id);
    Room_UpdateViews();
    // Room_DrawByDepth merges tiles in stored order and relies on this sort.
    CurrentRoom->SortTiles();

    if (CurrentRoom->viewsEnabled)
    {
        if (CurrentRoom->clearBeforeViews) GR_Draw_Clear(GR_Window_Get_Colour());
        const float savedX = ScaleX, savedY = ScaleY;
        for (int i = 0; i < 8; ++i)
        {
            // Set before anything of the view is drawn, so a handler asking GR_CurrentView gets
            // the view it is drawn in.
            CurrentView = i;
            RoomView& v = CurrentRoom->views[i];
            if (!v.visible) continue;
            bool viewSurface = v.surfaceId != -1 && GR_Surface_Exists(v.surfaceId);
            if (viewSurface)
            {
                // Drawing still in the batch belongs to the previous target and has to go out
                // before the switch.
                Graphics::FlushBatch();
                GR_Surface_Set_Target(v.surfaceId);
                GR_D3D_Set_Viewport(0, 0, GR_Surface_Get_Width(v.surfaceId),
                                    GR_Surface_Get_Height(v.surfaceId));
            }
            else
                GR_D3D_Set_Viewport(static_cast<int>(v.xport * ScaleX), static_cast<int>(v.yport * ScaleY),
                                    static_cast<int>(v.wport * ScaleX), static_cast<int>(v.hport * ScaleY));
            // Has to come before Room_DrawView, which takes VisibleArea as it stands after this
            // call.
            GR_D3D_Set_View_Area(v.xview, v.yview, v.wview, v.hview, v.angle);
            Room_DrawView(VisibleArea);
            if (viewSurface) GR_Surface_Reset_Target();
            ScaleX = savedX;
            ScaleY = savedY;
        }
        Graphics::FlushBatch();
    }
    else
    {
        CurrentView = 0;
        Graphics::FlushBatch();
        GR_D3D_Set_Viewport(0, 0, appSurface ? AppSurface.width : W, appSurface ? AppSurface.height : H);
        GR_D3D_Set_View_Area(0, 0, static_cast<float>(CurrentRoom->width),
                             static_cast<float>(CurrentRoom->height), 0);
        Room_DrawView(VisibleArea);
    }
    if (appSurface) GR_Surface_Reset_Target();
    // A handler set a surface target and did not reset it. Post-draw, the copy to the window and
    // the GUI events are skipped for this frame, because they would draw into the wrong target.
    if (Graphics::RenderTargetDepth() > 0)
    {
        ShowError("Unbalanced surface stack. You MUST use surface_reset_target() for each set.", false);
        CurrentView = 0;
        return;
    }

    // Post-draw and the GUI run flat over the window; the room's 3D mode and perspective are kept
    // to be put back.
    const bool saved3D = GR_3D_Mode;
    const bool savedPerspective = GR_3D_Get_Perspective();
    GR_3D_Mode = false;
    GR_D3D_Set_Viewport(0, 0, W, H);
    GR_D3D_Set_View_Area(0, 0, static_cast<float>(W), static_cast<float>(H), 0);
    const float savedX = ScaleX, savedY = ScaleY;
    ScaleX = ScaleY = 1;
    // Still sharing its storage, the application surface is the back buffer: the clear would
    // wipe the frame, where otherwise the surface drawn over it hides it.
    const bool shared = appSurface && GR_Surface_Shares_Back_Buffer(AppSurface.id);
    if (owedClear && !shared) GR_Draw_Clear(GR_Window_Get_Colour());
    Room_PerformDrawEvent(whole, 77);
    ScaleX = savedX;
    ScaleY = savedY;
    GR_3D_Mode = saved3D;

    // Post-draw may have parted them (its drawing reaches the device with the batch): then
    // the surface is drawn over what it drew.
    Graphics::FlushBatch();
    if (AppSurfaceSettings.drawEnabled && shared && GR_Surface_Shares_Back_Buffer(AppSurface.id))
    {
        // Nothing has to be copied, as the pixels are already in the back buffer, but the GUI
        // mapping still needs the letterbox recorded.
        const LetterboxRect box =
            GR_Window_Compute_Letterbox(W, H, AppSurface.width, AppSurface.height, Display.keepAspect);
        GR_Window_Set_Letterbox(box.x, box.y, box.width, box.height);
    }
    else if (AppSurfaceSettings.drawEnabled && appSurface)
        Room_DrawApplicationSurface(AppSurface.id, 0, 0, static_cast<float>(W), static_cast<float>(H),
                                    Display.keepAspect, true);
    else if (!appSurface)
        GR_Window_Set_Letterbox(0, 0, static_cast<float>(W), static_cast<float>(H));

    GR_3D_Set_Enabled(false);
    GR_3D_Set_Depth(0);
    // Marks the GUI pass before the matrices are set and through the three events, and is undone
    // before the cursor is drawn.
    GuiPass = SurfaceGuiPass = GuiSize.transformActive = true;
    GUI_SetProjection();
    // A copy, because a handler that changes the GUI size can have VisibleArea rewritten; the
    // three events start from the same area.
    const ViewBounds gui = VisibleArea;
    Room_PerformDrawEvent(gui, 74);
    Room_PerformDrawEvent(gui, 64);
    Room_PerformDrawEvent(gui, 75);
    GuiPass = SurfaceGuiPass = GuiSize.transformActive = false;
    if (Drawers.cursor != nullptr) Drawers.cursor();
    GR_3D_Set_Enabled(saved3D);
    GR_3D_Set_Perspective(savedPerspective);
    // Outside view drawing the current view reads as 0, also after the last view left it at 7.
    CurrentView = 0;
}
