// Loading a skeleton sprite, its lists, and drawing posed skeletons into the vertex batch.
#include "assets/skeleton/SkeletonSprite.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "data/AsyncEvent.h"
#include "data/ds/DsCommon.h"
#include "data/ds/DsList.h"
#include "data/file/LoadSave.h"
#include "render/DrawState.h"
#include "render/Graphics.h"
#include "render/ImageCodec.h"
#include "render/Primitives.h"
#include "render/TextureTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int KIND_TRIANGLE_LIST = 4;
// Vertices handed to the batch in one request: a mesh with more is drawn in parts, whole
// triangles each.
constexpr int SKELETON_BATCH_VERTICES = 3000;

// Stands in until the world installs its own Skeleton_RoomSpeed, so the hook can be called without
// a null check.
double DefaultRoomSpeed()
{
    return 30;
}

// The layout in which vertices are written straight into the batch memory returned by
// Graphics::AllocVerts. Field order matters: Put fills it by position.
struct SkVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// Three position floats, a 32-bit colour and two texture floats make 12 + 4 + 8 = 24 bytes, the
// literal stride that DrawRegion and DrawMesh pass to AllocVerts. A new field has to change those
// calls too.
static_assert(sizeof(SkVertex) == 24);

// Where the page hook finds the page image: the embedded PNG of a package record, or (no
// bytes) the page files beside the atlas file.
struct PageSource
{
    // Tested for null to choose between record and files. LoadFromData sets it even when pngLength
    // is 0, so a record without an image never falls back to page files.
    const uint8_t* png = nullptr;
    uint32_t pngLength = 0;
    int width = 0, height = 0;
    std::string folder;
};

void PageFromImage(SkAtlasPage& page, const uint8_t* bytes, uint32_t length, int width, int height)
{
    // No image at all (a record without its PNG): the page keeps no texture, quietly.
    if (length == 0) return;
    int w = 0, h = 0;
    uint32_t* pixels = PNG_Decode(bytes, length, &w, &h, false);
    if (pixels == nullptr) return;
    // A positive size given by the caller wins over the decoded one, each axis on its own; the
    // texture itself is still created at the decoded w by h.
    page.width = width > 0 ? width : w;
    page.height = height > 0 ? height : h;
    // Four bytes per pixel, so a 64 by 32 image passes 8192. The pixels are handed over before
    // PNG_Release, which ends the decoder's hold on them.
    page.textureId = GR_Texture_Create(w, h, pixels, static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4);
    PNG_Release();
}

// A game's file: the save area first, then the program folder.
uint8_t* ReadWhole(const std::string& name, int* size)
{
    std::string path;
    // The buffer belongs to the caller, who gives it back with MEM_FREE. When no path is found the
    // result is null and size is left as it was.
    return LoadSave_ReadPath(name.c_str(), &path) ? LoadSave_ReadFile(path.c_str(), size) : nullptr;
}

// The hook given to SkAtlas_Read by both loaders; user is the PageSource that the loader passes
// beside it.
void CreateAtlasTexture(SkAtlasPage& page, void* user)
{
    const PageSource* source = static_cast<const PageSource*>(user);
    if (source->png != nullptr)
    {
        PageFromImage(page, source->png, source->pngLength, source->width, source->height);
        return;
    }
    int size = 0;
    uint8_t* bytes = ReadWhole(source->folder + page.name, &size);
    if (bytes == nullptr) return;
    // An empty file is not decoded but its buffer is still freed below. The zero width and height
    // make the page take the size of the decoded image.
    if (size > 0) PageFromImage(page, bytes, static_cast<uint32_t>(size), 0, 0);
    MEM_FREE(bytes);
}

uint32_t Channel(float skeleton, float slot, float tint)
{
    // Computed in double and truncated, not rounded: a product of 0.5 gives 127.5 and so 127.
    const double v = static_cast<double>(skeleton) * slot * tint * 255.0;
    // NaN and infinity become 0, and the clamp keeps the integer cast in range. The mask then
    // wraps instead of saturating: a product of 1.5 gives 382, which is stored as 126.
    return static_cast<uint32_t>(
               static_cast<int64_t>(std::isfinite(v) ? std::trunc(std::clamp(v, -1e9, 1e9)) : 0)) &
           0xFF;
}

TextureRecord* TextureOf(const SkAttachment* at)
{
    // A negative textureId means the attachment has no texture; the batch is then asked for
    // vertices with a null texture.
    return at->textureId >= 0 ? GR_Texture_Get(at->textureId) : nullptr;
}

void Put(SkVertex* v, float x, float y, float z, uint32_t colour, float u, float tv)
{
    *v = {x, y, z, colour, u, tv};
}

void DrawRegion(const CSkSkeleton& sk, int slot, const SkAttachment* at, uint32_t colour)
{
    // Four corners as x, y pairs, in the same order as the pairs in at->uvs, so one index serves
    // both arrays.
    float w[8];
    sk.ComputeWorldVertices(slot, at, w);
    SkVertex* v = static_cast<SkVertex*>(Graphics::AllocVerts(KIND_TRIANGLE_LIST, TextureOf(at), 24, 6));
    const float z = DrawDepth;
    // Corners 1 to 4 are bottom-left, top-left, top-right, bottom-right: triangles 2-3-4, 4-1-2.
    static const int order[6] = {1, 2, 3, 3, 0, 1};
    for (int i = 0; i < 6; ++i)
    {
        // Turns a corner number into the position of its x: the first entry, 1, gives 2, so the
        // vertex takes w[2], w[3] and uvs[2], uvs[3].
        const int c = order[i] * 2;
        Put(v + i, w[c], w[c + 1], z, colour, at->uvs[c], at->uvs[c + 1]);
    }
}

void DrawMesh(const CSkSkeleton& sk, int slot, const SkAttachment* at, uint32_t colour)
{
    // Counts floats, not vertices: two for each vertex, matching the doubled index used below.
    const int length = CSkSkeleton::WorldVertexLength(at);
    if (length <= 0 || at->triangles.empty()) return;
    // One scratch block for every mesh drawn, grown to the largest.
    static std::vector<float> scratch;
    // The block never shrinks, so values from a larger earlier mesh may remain past length. Being
    // static, it holds one mesh at a time and must not be shared by two draws in progress.
    if (scratch.size() < static_cast<size_t>(length)) scratch.resize(static_cast<size_t>(length));
    float* world = scratch.data();
    sk.ComputeWorldVertices(slot, at, world);
    const float z = DrawDepth;
    TextureRecord* texture = TextureOf(at);
    const int total = static_cast<int>(at->triangles.size());
    // The step has to stay a multiple of 3, or a triangle would be split between two requests.
    // With 7200 indices the parts are 3000, 3000 and 1200.
    for (int start = 0; start < total; start += SKELETON_BATCH_VERTICES)
    {
        const int n = std::min(SKELETON_BATCH_VERTICES, total - start);
        SkVertex* v = static_cast<SkVertex*>(Graphics::AllocVerts(KIND_TRIANGLE_LIST, texture, 24, n));
        for (int i = 0; i < n; ++i)
        {
            // The triangle list names vertices; doubling gives the x or u position. Vertex 5 reads
            // world[10], world[11] and the same two places in meshUVs.
            const size_t k = static_cast<size_t>(at->triangles[static_cast<size_t>(start + i)]) * 2;
            Put(v + i, world[k], world[k + 1], z, colour, at->meshUVs[k], at->meshUVs[k + 1]);
        }
    }
}
} // namespace

double (*Skeleton_RoomSpeed)() = DefaultRoomSpeed;
// Stays null until the world installs it, unlike the room speed, which has a default.
void (*Skeleton_AnimationUpdate)(void* instance) = nullptr;
// Draw uses this and Skeleton_DrawnState only when both are set, so they need to be set and
// cleared as a pair.
void* Skeleton_DrawnInstance = nullptr;
CSkeletonInstance* Skeleton_DrawnState = nullptr;

// The key sequence depends only on position, never on the bytes, which is why a second pass
// restores the first. A key of 10 is followed by 403 mod 256 = 147.
void Skeleton_Scramble(uint8_t* bytes, size_t length)
{
    uint8_t key = SKELETON_SCRAMBLE_KEY;
    for (size_t i = 0; i < length; ++i)
    {
        bytes[i] ^= key;
        key = static_cast<uint8_t>(key * 29 + 113);
    }
}

// Gives up only the sprite's own share of data; states holding the shared pointer keep it alive.
// Every loader calls this first, so a failed load leaves IsValid false instead of showing the
// former skeleton.
void CSkeletonSprite::Free()
{
    data.reset();
    atlas.reset();
}

bool CSkeletonSprite::LoadFromData(uint8_t* json, uint32_t jsonLength, uint32_t atlasLength,
                                   uint32_t pngLength, int pageWidth, int pageHeight, std::string* error)
{
    Free();
    // The three parts lie back to back, so each start is the previous start plus its length; json
    // must point into writable memory holding them all.
    uint8_t* atlasText = json + jsonLength;
    PageSource source;
    source.png = atlasText + atlasLength;
    source.pngLength = pngLength;
    source.width = pageWidth;
    source.height = pageHeight;
    // Each text restarts the key, so the two need separate calls. Since this changes the caller's
    // bytes, loading the same block again would scramble the texts once more.
    Skeleton_Scramble(json, jsonLength);
    Skeleton_Scramble(atlasText, atlasLength);
    auto a = std::make_unique<CSkAtlas>();
    std::string reason;
    // The atlas comes before the skeleton because SkeletonJson_Read takes it as input.
    if (!SkAtlas_Read(reinterpret_cast<const char*>(atlasText), atlasLength, a.get(), &reason,
                      CreateAtlasTexture, &source))
    {
        if (error) *error = reason;
        return false;
    }
    data = SkeletonJson_Read(reinterpret_cast<const char*>(json), jsonLength, *a, &reason);
    // Moved only after the read above has used *a. If the skeleton failed, the atlas is kept but
    // data is null, so IsValid still reports false.
    atlas = std::move(a);
    if (data == nullptr)
    {
        if (error) *error = reason;
        return false;
    }
    return true;
}

bool CSkeletonSprite::LoadFromFile(const char* path)
{
    Free();
    if (path == nullptr) return false;
    const std::string p = path;
    const size_t dot = p.rfind('.');
    const size_t slash = p.find_last_of("/\\");
    // Without a separator the base name starts at the path's start, and the folder is empty.
    const size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
    // A dot inside a folder name is no extension: in "a/b.c/hero" the dot is at 3 and the base
    // starts at 6, so the path is refused.
    if (dot == std::string::npos || dot < baseStart) return false;
    // "sprites/hero.json" splits into "sprites/" and "hero". The folder keeps its separator
    // because LoadFiles simply joins the two. The extension itself is not checked, only cut off.
    const std::string folder = p.substr(0, baseStart);
    const std::string base = p.substr(baseStart, dot - baseStart);
    return LoadFiles(base.c_str(), folder.c_str());
}

bool CSkeletonSprite::LoadFiles(const char* base, const char* folder)
{
    Free();
    const std::string stem = std::string(folder) + base;
    int size = 0;
    uint8_t* text = ReadWhole(stem + ".atlas", &size);
    if (text == nullptr)
    {
        lastError = "no atlas file " + stem + ".atlas";
        DebugConsole->Output("Error: %s\n", lastError.c_str());
        return false;
    }
    // With png left null, CreateAtlasTexture looks for each page by name in this folder.
    PageSource source;
    source.folder = folder;
    auto a = std::make_unique<CSkAtlas>();
    const bool atlasRead = SkAtlas_Read(reinterpret_cast<const char*>(text), static_cast<size_t>(size),
                                        a.get(), &lastError, CreateAtlasTexture, &source);
    // Released before the result is tested, so success and failure both free it; the pointer is
    // then reused for the skeleton text.
    MEM_FREE(text);
    if (!atlasRead)
    {
        DebugConsole->Output("Error: %s\n", lastError.c_str());
        return false;
    }
    if (!a->regions.empty())
        DebugConsole->Output("First region name: %s, x: %d, y: %d\n", a->regions[0].name.c_str(),
                             a->regions[0].x, a->regions[0].y);
    DebugConsole->Output("First page name: %s, size: %d, %d\n", a->pages[0].name.c_str(), a->pages[0].width,
                         a->pages[0].height);
    text = ReadWhole(stem + ".json", &size);
    if (text == nullptr)
    {
        lastError = "no skeleton file " + stem + ".json";
        DebugConsole->Output("Error: %s\n", lastError.c_str());
        return false;
    }
    data = SkeletonJson_Read(reinterpret_cast<const char*>(text), static_cast<size_t>(size), *a, &lastError);
    MEM_FREE(text);
    atlas = std::move(a);
    if (data == nullptr)
    {
        DebugConsole->Output("Error: %s\n", lastError.c_str());
        return false;
    }
    DebugConsole->Output("Default skin name: %s\n", data->defaultSkin ? data->defaultSkin->name.c_str() : "");
    return true;
}

// ---- lists ---------------------------------------------------------------------------

namespace
{
// The temporary value owns its string, so each DsValue_SetString here is paired with a
// VMValue_Free once the list has been given the value.
void AddText(CDS_List* list, const std::string& text)
{
    VMValue v{};
    DsValue_SetString(&v, text.c_str());
    list->Add(&v);
    VMValue_Free(&v);
}
} // namespace

// Names go in at the end in stored order, without clearing the list. No list for the id, or no
// data, means nothing is added.
void CSkeletonSprite::ListAnimations(int list) const
{
    CDS_List* l = DsList_Get(list);
    if (l == nullptr || data == nullptr) return;
    for (const SkAnimation& a : data->animations)
        AddText(l, a.name);
}

void CSkeletonSprite::ListSkins(int list) const
{
    CDS_List* l = DsList_Get(list);
    if (l == nullptr || data == nullptr) return;
    for (const auto& s : data->skins)
        AddText(l, s->name);
}

void CSkeletonSprite::ListSlots(int list) const
{
    CDS_List* l = DsList_Get(list);
    if (l == nullptr || data == nullptr) return;
    for (const SkSlotData& s : data->slots)
    {
        const char* attachment = s.attachmentName.empty() ? "(none)" : s.attachmentName.c_str();
        // Each entry is a key, a number and a string; the 0.0 only fills the number's place, as
        // all three values are text. The list receives the map's id as a real, and nothing here
        // destroys the map.
        const int map =
            CreateDsMap(3, "name", 0.0, s.name.c_str(), "bone", 0.0,
                        data->bones[static_cast<size_t>(s.bone)].name.c_str(), "attachment", 0.0, attachment);
        VMValue v{};
        VMValue_SetReal(&v, map);
        l->Add(&v);
    }
}

// ---- drawing ---------------------------------------------------------------------------

void CSkeletonSprite::DrawSkeleton(const CSkSkeleton& sk, uint32_t colour, float alpha)
{
    // The tint holds red in its lowest byte, while the vertex colour built below has red in bits
    // 16 to 23. With other factors at 1, tint 0x0000FF at full alpha becomes 0xFFFF0000.
    const float tr = static_cast<float>(colour & 0xFF) / 255.0f;
    const float tg = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    const float tb = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    // Follows the skeleton's draw order, not slot order, so that later entries come after earlier
    // ones in the batch. The index still names the slot for the vertex computation.
    for (int index : sk.drawOrder)
    {
        const SkSlot& slot = sk.slots[static_cast<size_t>(index)];
        const SkAttachment* at = slot.attachment;
        if (at == nullptr) continue;
        const uint32_t c = Channel(sk.a, slot.a, alpha) << 24 | Channel(sk.r, slot.r, tr) << 16 |
                           Channel(sk.g, slot.g, tg) << 8 | Channel(sk.b, slot.b, tb);
        // Attachments of any other kind add no vertices.
        if (at->kind == SK_REGION)
            DrawRegion(sk, index, at, c);
        else if (at->kind == SK_MESH || at->kind == SK_SKINNED_MESH)
            DrawMesh(sk, index, at, c);
    }
}

// Outlines the enclosing box, then each polygon, from bounds that UpdatePose must already have
// computed for the wanted pose.
void CSkeletonSprite::DrawBounds(const CSkBounds& b)
{
    GR_Draw_Line(b.minX, b.minY, b.minX, b.maxY);
    GR_Draw_Line(b.minX, b.maxY, b.maxX, b.maxY);
    GR_Draw_Line(b.maxX, b.maxY, b.maxX, b.minY);
    GR_Draw_Line(b.maxX, b.minY, b.minX, b.minY);
    for (const std::vector<float>& p : b.polygons)
    {
        const size_t n = p.size() / 2;
        for (size_t k = 0; k < n; ++k)
        {
            const size_t next = (k + 1) % n;
            GR_Draw_Line(p[2 * k], p[2 * k + 1], p[2 * next], p[2 * next + 1]);
        }
    }
}

void CSkeletonSprite::Draw(int frame, float x, float y, float xscale, float yscale, float angle,
                           uint32_t colour, float alpha) const
{
    if (!IsValid()) return;
    if (Skeleton_DrawnInstance != nullptr && Skeleton_DrawnState != nullptr)
    {
        CSkeletonInstance* s = Skeleton_DrawnState;
        // Poses the instance's lasting state, so its animation and skin carry on between draws.
        // Passing the instance also lets its Animation Update event run before the vertices are
        // computed.
        s->UpdatePose(frame, x, y, xscale, yscale, angle, Skeleton_DrawnInstance);
        DrawSkeleton(*s->skeleton, colour, alpha);
        if (s->drawCollision) DrawBounds(s->bounds);
        return;
    }
    // Outside an instance's own drawing there is no state to use: the null names select the first
    // animation and the default skin.
    DrawFrame(nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha);
}

namespace
{
// A temporary state for one drawing call: the named animation (else the first), then the named
// skin (else the default one) when withSkin.
std::unique_ptr<CSkeletonInstance> TemporaryState(const CSkeletonSprite& sprite, const char* animation,
                                                  const char* skin, bool withSkin)
{
    // The state belongs to the caller and ends with the drawing call, so nothing set on it reaches
    // an instance.
    auto s = std::make_unique<CSkeletonInstance>(&sprite);
    if (s->skeleton == nullptr) return nullptr;
    if (animation != nullptr && animation[0] != '\0') s->SetAnimation(animation);
    if (withSkin)
    {
        if (skin != nullptr && skin[0] != '\0')
            s->skeleton->SetSkinByName(skin);
        else if (sprite.data->defaultSkin != nullptr)
            s->skeleton->SetSkinByName(sprite.data->defaultSkin->name);
        // Comes after the skin choice so that the slots are reset with the chosen skin in place.
        s->skeleton->SetSlotsToSetupPose();
    }
    return s;
}
} // namespace

void CSkeletonSprite::DrawFrame(const char* animation, const char* skin, int frame, float x, float y,
                                float xscale, float yscale, float angle, uint32_t colour, float alpha) const
{
    if (!IsValid()) return;
    std::unique_ptr<CSkeletonInstance> s = TemporaryState(*this, animation, skin, true);
    if (s == nullptr) return;
    // The null instance means no Animation Update event runs for a temporary state.
    s->UpdatePose(frame, x, y, xscale, yscale, angle, nullptr);
    DrawSkeleton(*s->skeleton, colour, alpha);
}

void CSkeletonSprite::DrawTime(const char* animation, const char* skin, float time, float x, float y,
                               float xscale, float yscale, float angle, uint32_t colour, float alpha) const
{
    if (!IsValid()) return;
    std::unique_ptr<CSkeletonInstance> s = TemporaryState(*this, animation, skin, true);
    if (s == nullptr) return;
    int frame = 0;
    // Without an animation, or with one of zero length, frame stays 0 and the division below is
    // avoided.
    if (s->currentAnimation != nullptr && s->currentAnimation->duration > 0)
    {
        const double n = static_cast<double>(s->FrameCount());
        // Converts seconds to the nearest frame for times from 0 up. With 60 frames over 2
        // seconds, time 0.49 gives 14.7 + 0.5, cut to 15. Times past the end are not wrapped here:
        // 3 seconds gives 90.
        const double f = std::trunc(n * (static_cast<double>(time) / s->currentAnimation->duration) + 0.5);
        // An infinite or NaN time draws frame 0; a huge finite one is limited to what an int can
        // hold before the cast.
        frame = std::isfinite(f) ? static_cast<int>(std::clamp(f, -2.0e9, 2.0e9)) : 0;
    }
    s->UpdatePose(frame, x, y, xscale, yscale, angle, nullptr);
    DrawSkeleton(*s->skeleton, colour, alpha);
}

void CSkeletonSprite::DrawCollision(const char* animation, int frame, float x, float y, float xscale,
                                    float yscale, float angle, uint32_t) const
{
    if (!IsValid()) return;
    // No skin is applied here, so the bounds come from the state as its constructor and the
    // optional animation leave it.
    std::unique_ptr<CSkeletonInstance> s = TemporaryState(*this, animation, nullptr, false);
    if (s == nullptr) return;
    s->UpdatePose(frame, x, y, xscale, yscale, angle, nullptr);
    DrawBounds(s->bounds);
}
