/*
 * Holds a room in two forms and moves data between them: a record of plain instance and tile
 * entries, and live instances and tiles. LoadFromChunk fills the settings and the record from the
 * game image, the AddRecord methods extend the record, and CopyFrom with createFromRecord turns
 * the record into live objects. Live instances sit in the active or the deactivated list and are
 * also entered in a shared id lookup, so code that adds or deletes one must update both. Marking,
 * activation and deactivation are flags on the instance that take effect when
 * RemoveMarkedInstances or ApplyActivation walks the lists. Tiles are addressed by their position
 * in a vector, with the last one found remembered in cachedTile.
 */
#include "world/Room.h"

#include "base/Console.h"
#include "runtime/Code.h"
#include "runtime/Value.h"
#include "world/Object.h"
#include "world/WorldPhysics.h"
#include "assets/Background.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{
// Makes the slot own a copy of text, or null for null. The slot must hold null or a malloc'd
// string, because it is released with free.
void ReplaceText(char** slot, const char* text)
{
    if (!text)
    {
        std::free(*slot);
        *slot = nullptr;
        return;
    }
    size_t n = std::strlen(text) + 1;
    // Reuses the buffer when the new text is no longer than the old: "abcd" needs 5 bytes, so
    // "xyz" with its 4 fits in place. The comparison uses the current text, not the allocated
    // size, so a buffer that once held a longer text may still be replaced.
    if (*slot && std::strlen(*slot) + 1 >= n)
    {
        std::memcpy(*slot, text, n);
        return;
    }
    std::free(*slot);
    *slot = static_cast<char*>(std::malloc(n));
    std::memcpy(*slot, text, n);
}

// Reads a list {u32 count; u32 offsets[count]} into entry offsets.
bool ReadList(const CImageView& img, uint32_t at, std::vector<uint32_t>* out)
{
    out->clear();
    // An offset of 0 means there is no list, which is a success with no entries.
    if (at == 0) return true;
    uint32_t n;
    // The 64-bit products keep a huge count from wrapping, and the range is checked before the
    // resize, so a damaged count cannot cause a large allocation.
    if (!img.U32(at, n) || !img.Has(at + 4ull, 4ull * n)) return false;
    out->resize(n);
    for (uint32_t i = 0; i < n; ++i)
        img.U32(at + 4ull + 4ull * i, (*out)[i]);
    return true;
}

// Reads count consecutive 32-bit values. The whole range is checked first, so on failure out is
// untouched.
bool ReadInts(const CImageView& img, uint32_t at, int count, int32_t* out)
{
    if (!img.Has(at, 4ull * static_cast<uint64_t>(count))) return false;
    for (int i = 0; i < count; ++i)
        img.I32(at + 4ull * i, out[i]);
    return true;
}
} // namespace

// Reset frees and deletes what the members point to, so it relies on their initializers in the
// class having made them null.
CRoom::CRoom()
{
    Reset();
}

CRoom::~CRoom()
{
    WorldPhysics_DestroyRoomWorld(this);
    DestroyInstances();
    // Copies made by CopyFrom borrow the code object from their source. Deleting it from a copy
    // would leave the source with a dangling pointer.
    if (ownsCreationCode) delete creationCode;
    std::free(caption);
    std::free(creationCodeText);
    std::free(name);
}

// Empties both lists. Each instance leaves the id lookup and the pending lists before it is
// deleted, so neither keeps a pointer to freed memory.
void CRoom::DestroyInstances()
{
    for (RoomInstanceList* list : {&active, &deactivated})
    {
        for (CInstance* inst = list->first; inst;)
        {
            // Read before the delete, since the link is stored in the instance itself.
            CInstance* next = inst->i_next;
            InstanceIdHash_Remove(inst);
            PendingLists_Remove(inst);
            delete inst;
            inst = next;
        }
        *list = RoomInstanceList{};
    }
    // Raised even when both lists were empty.
    ++RoomInstanceListChanges;
}

// Returns the room to its defaults and releases what it holds. The name and ownsRecord are left
// alone, so a room keeps its identity when it is reloaded or copied into.
void CRoom::Reset()
{
    std::free(caption);
    caption = nullptr;
    speed = 30;
    width = 640;
    height = 480;
    persistent = false;
    colour = 0xC0C0C0;
    showColour = true;
    for (auto& b : backgrounds)
        b = RoomBackground{};
    viewsEnabled = clearBeforeViews = clearWindow = false;
    for (auto& v : views)
    {
        // The surface id is this room's own state and not a setting, so it is carried over the
        // reset of the view.
        int surface = v.surfaceId;
        v = RoomView{};
        v.surfaceId = surface;
    }
    std::free(creationCodeText);
    creationCodeText = nullptr;
    if (ownsCreationCode) delete creationCode;
    creationCode = nullptr;
    ownsCreationCode = false;
    physics = false;
    gravityX = gravityY = 0;
    pixelsToMetres = 0.1f;
    WorldPhysics_DestroyRoomWorld(this);
    DestroyInstances();
    creationIds.clear();
    tiles.clear();
    tileCount = 0;
    cachedTile = -1;
    // Drops only this room's share of the record; other rooms that hold it keep it alive.
    record.reset();
}

// Reads a room entry: 14 integers of settings and list offsets, then the physics fields. Any part
// that does not fit the image returns false. The record is assigned at the very end, so after a
// failure the room has no record, though settings read earlier may already be in place.
bool CRoom::LoadFromChunk(const CImageView& img, uint32_t at)
{
    Reset();
    int32_t f[14] = {};
    if (!ReadInts(img, at, 14, f)) return false;
    uint32_t nameAt = static_cast<uint32_t>(f[0]), captionAt = static_cast<uint32_t>(f[1]);
    // Text offsets of 0 are "none"; any other offset must name a text of the image.
    auto text = [&](uint32_t offset, const char** out)
    { return (*out = img.Text(offset)) != nullptr || offset == 0; };
    const char *nameText, *captionText;
    // Both texts are checked before either is stored.
    if (!text(nameAt, &nameText) || !text(captionAt, &captionText)) return false;
    SetName(nameText);
    SetCaption(captionText);
    width = f[2];
    height = f[3];
    speed = f[4];
    persistent = f[5] != 0;
    colour = static_cast<unsigned>(f[6]);
    showColour = f[7] != 0;
    // The meaning of f[8] depends on the image: with code present it is a code index and a
    // negative value means none; otherwise it is the offset of the source text.
    if (img.codePresent)
    {
        SetCreationCodeText("");
        creationCode = f[8] >= 0 ? new CCode(f[8], false) : nullptr;
    }
    else
    {
        const char* source;
        if (!text(static_cast<uint32_t>(f[8]), &source)) return false;
        SetCreationCodeText(source);
        creationCode = source ? new CCode(source, false) : nullptr;
    }
    ownsCreationCode = creationCode != nullptr;
    // Bit 4 is stored inverted. A value of 3 turns on views, clearBeforeViews and clearWindow; a
    // value of 7 turns clearWindow off.
    viewsEnabled = (f[9] & 1) != 0;
    clearBeforeViews = (f[9] & 2) != 0;
    clearWindow = (f[9] & 4) == 0;
    // The 14 integers end at byte 56, where the physics switch follows; gravity and scale start at
    // byte 76. Older images have no such fields and keep the defaults set by Reset.
    if (img.version >= 6)
    {
        int32_t on;
        float gx, gy, ptm;
        if (!img.I32(at + 56ull, on) || !img.F32(at + 76ull, gx) || !img.F32(at + 80ull, gy) ||
            !img.F32(at + 84ull, ptm))
            return false;
        physics = on != 0;
        // A damaged file may hold any float here: NaN and out-of-range values
        // convert the way every other real-to-integer conversion of the runner does.
        gravityX = Real_ToInt32(gx);
        gravityY = Real_ToInt32(gy);
        pixelsToMetres = ptm;
        // Created after gravity and scale are set, since the call gets its settings from the room
        // alone.
        if (physics) WorldPhysics_CreateRoomWorld(this);
    }

    std::vector<uint32_t> entries;
    if (!ReadList(img, static_cast<uint32_t>(f[10]), &entries)) return false;
    // A room has eight background slots; further entries are not read. In every
    // list an entry offset of 0 is no entry: its slot keeps the defaults.
    for (size_t i = 0; i < entries.size() && i < 8; ++i)
    {
        if (entries[i] == 0) continue;
        int32_t b[10] = {};
        if (!ReadInts(img, entries[i], 10, b)) return false;
        RoomBackground& bg = backgrounds[i];
        bg.visible = b[0] != 0;
        bg.foreground = b[1] != 0;
        bg.index = b[2];
        bg.x = static_cast<float>(b[3]);
        bg.y = static_cast<float>(b[4]);
        bg.htiled = b[5] != 0;
        bg.vtiled = b[6] != 0;
        bg.hspeed = static_cast<float>(b[7]);
        bg.vspeed = static_cast<float>(b[8]);
        bg.blend = 0xFFFFFF;
        bg.alpha = 1;
        // Stretches the background over the room: a room 640 wide with a background 320 wide gives
        // an xscale of 2. This needs the backgrounds loaded before the rooms; otherwise the scale
        // stays 1. The size tests keep the division from a zero width or height.
        if (b[9] && Background_Exists(bg.index))
        {
            int w = Background_GetWidth(bg.index), h = Background_GetHeight(bg.index);
            if (w > 0) bg.xscale = static_cast<float>(static_cast<double>(width) / w);
            if (h > 0) bg.yscale = static_cast<float>(static_cast<double>(height) / h);
        }
    }
    if (!ReadList(img, static_cast<uint32_t>(f[11]), &entries)) return false;
    for (size_t i = 0; i < entries.size() && i < 8; ++i)
    {
        if (entries[i] == 0) continue;
        int32_t v[14] = {};
        if (!ReadInts(img, entries[i], 14, v)) return false;
        RoomView& view = views[i];
        view.visible = v[0] != 0;
        view.xview = static_cast<float>(v[1]);
        view.yview = static_cast<float>(v[2]);
        view.wview = static_cast<float>(v[3]);
        view.hview = static_cast<float>(v[4]);
        view.xport = v[5];
        view.yport = v[6];
        view.wport = v[7];
        view.hport = v[8];
        view.angle = 0;
        view.hborder = v[9];
        view.vborder = v[10];
        view.hspeed = v[11];
        view.vspeed = v[12];
        view.object = v[13];
    }

    // Built in a local so that a failure in either list below discards the partial record.
    auto rec = std::make_shared<RoomRecord>();
    rec->speed = speed;
    if (!ReadList(img, static_cast<uint32_t>(f[12]), &entries)) return false;
    for (uint32_t e : entries)
    {
        if (e == 0) continue;
        int32_t v[9] = {};
        if (!ReadInts(img, e, 9, v)) return false;
        RoomInstanceEntry in;
        in.x = v[0];
        in.y = v[1];
        in.object = v[2];
        in.id = v[3];
        // The file stores these as float bits, so they are copied and not converted: 0x3F800000
        // becomes 1.0, where a cast would give 1065353216.
        std::memcpy(&in.xscale, &v[5], 4);
        std::memcpy(&in.yscale, &v[6], 4);
        in.colour = static_cast<uint32_t>(v[7]);
        std::memcpy(&in.angle, &v[8], 4);
        // Text offsets are checked here; the code table reads the text itself.
        if (!img.codePresent && v[4] != 0 && !img.Text(static_cast<uint32_t>(v[4]))) return false;
        // With code present, 0 is a valid index and -1 means none; with source text, 0 is the
        // offset that means none.
        in.hasCode = img.codePresent ? v[4] >= 0 : v[4] != 0;
        in.codeSlot = Code_Add(v[4], false);
        rec->instances.push_back(in);
    }
    // An empty list counts as no list, so CopyFrom skips the instance step for it.
    rec->hasInstanceList = !rec->instances.empty();
    if (!ReadList(img, static_cast<uint32_t>(f[13]), &entries)) return false;
    for (uint32_t e : entries)
    {
        if (e == 0) continue;
        int32_t v[12] = {};
        if (!ReadInts(img, e, 12, v)) return false;
        RoomTileEntry t;
        t.x = v[0];
        t.y = v[1];
        t.background = v[2];
        t.left = v[3];
        t.top = v[4];
        t.width = v[5];
        t.height = v[6];
        t.depth = v[7];
        t.id = v[8];
        std::memcpy(&t.xscale, &v[9], 4);
        std::memcpy(&t.yscale, &v[10], 4);
        t.colour = static_cast<uint32_t>(v[11]);
        rec->tiles.push_back(t);
    }
    tileCount = static_cast<int>(rec->tiles.size());
    record = std::move(rec);
    return true;
}

// Makes this room a copy of src. With createFromRecord it also builds live instances and tiles
// from the record; live instances already in src are copied in either case. Live tiles of src are
// not copied. src must be another room, because Reset empties this one before src is read. A null
// src leaves a default room.
void CRoom::CopyFrom(const CRoom* src, bool createFromRecord)
{
    bool owns = ownsRecord;
    Reset();
    ownsRecord = owns;
    if (!src) return;
    SetCaption(src->caption);
    SetCreationCodeText(src->creationCodeText);
    width = src->width;
    height = src->height;
    speed = src->speed;
    persistent = src->persistent;
    colour = src->colour;
    showColour = src->showColour;
    // Borrowed, so the room that owns the code must outlive this copy's use of it.
    creationCode = src->creationCode;
    ownsCreationCode = false;
    physics = src->physics;
    gravityX = src->gravityX;
    gravityY = src->gravityY;
    pixelsToMetres = src->pixelsToMetres;
    // Done before instances are made below, as they create their bodies against this room.
    WorldPhysics_CopyRoomWorld(this, src);
    std::copy(std::begin(src->backgrounds), std::end(src->backgrounds), std::begin(backgrounds));
    viewsEnabled = src->viewsEnabled;
    clearBeforeViews = src->clearBeforeViews;
    clearWindow = src->clearWindow;
    for (int i = 0; i < 8; ++i)
    {
        // Each view keeps this room's surface and not the one of src.
        int surface = views[i].surfaceId;
        views[i] = src->views[i];
        views[i].surfaceId = surface;
    }
    // A room that owns its record gets a deep copy, so later edits do not reach src. Otherwise
    // both rooms share one record and an edit through either shows in both.
    if (ownsRecord)
    {
        record = src->record ? std::make_shared<RoomRecord>(*src->record) : std::make_shared<RoomRecord>();
        tileCount = static_cast<int>(record->tiles.size());
    }
    else
        record = src->record;

    if (createFromRecord && src->record)
    {
        const RoomRecord& rec = *src->record;
        tileCount = static_cast<int>(rec.tiles.size());
        if (rec.hasInstanceList)
        {
            creationIds.clear();
            creationIds.reserve(rec.instances.size());
            for (const RoomInstanceEntry& e : rec.instances)
            {
                // Entries with a negative object make no instance, and their ids are left out of
                // creationIds.
                if (e.object < 0) continue;
                auto* inst =
                    new CInstance(static_cast<float>(e.x), static_cast<float>(e.y), e.id, e.object, true);
                inst->i_creationcode = e.hasCode ? Code_Get(e.codeSlot) : nullptr;
                inst->SetImageXScale(e.xscale);
                inst->SetImageYScale(e.yscale);
                inst->SetImageAngle(e.angle);
                // The colour word holds alpha in its top byte and the blend colour in the lower
                // three: 0x80FFFFFF gives blend 0xFFFFFF and alpha 128/255, about 0.5.
                inst->i_imageblend = static_cast<int>(e.colour & 0xFFFFFF);
                inst->i_imagealpha = static_cast<float>((e.colour >> 24) / 255.0);
                inst->CreatePhysicsBody(this);
                active.InsertByDepth(inst);
                InstanceIdHash_Add(inst);
                // Keeps the ids in record order, which can differ from the depth order of the
                // active list.
                creationIds.push_back(e.id);
            }
        }
        tiles.clear();
        tiles.reserve(rec.tiles.size());
        // Tile colours split into blend and alpha as for instances, and each tile starts visible.
        for (const RoomTileEntry& t : rec.tiles)
            tiles.push_back({static_cast<float>(t.x), static_cast<float>(t.y), t.background, t.left, t.top,
                             t.width, t.height, static_cast<float>(t.depth), t.id, t.xscale, t.yscale,
                             t.colour & 0xFFFFFF, static_cast<float>((t.colour >> 24) / 255.0), true});
    }

    // Copies carry the same ids as their sources and are entered in the id lookup under them.
    for (CInstance* s = src->active.first; s; s = s->i_next)
    {
        auto* inst = new CInstance(s->i_x, s->i_y, s->i_id, -1, false);
        inst->CopyFrom(s, true);
        active.InsertByDepth(inst);
        InstanceIdHash_Add(inst);
    }
    // Appended and not sorted by depth, which keeps the order of src.
    for (CInstance* s = src->deactivated.first; s; s = s->i_next)
    {
        auto* inst = new CInstance(s->i_x, s->i_y, s->i_id, -1, false);
        inst->CopyFrom(s, false);
        deactivated.Append(inst);
        InstanceIdHash_Add(inst);
    }
}

void CRoom::SetName(const char* text)
{
    std::free(name);
    name = text ? strdup(text) : nullptr;
}

void CRoom::SetCaption(const char* text)
{
    ReplaceText(&caption, text);
}
void CRoom::SetCreationCodeText(const char* text)
{
    ReplaceText(&creationCodeText, text);
}

// Gives the room a fresh record of its own. hasInstanceList is set although the list is empty,
// unlike after a load, and ownsRecord makes a later CopyFrom into this room copy deeply.
void CRoom::MakeEmptyRecord()
{
    record = std::make_shared<RoomRecord>();
    record->speed = 30;
    record->hasInstanceList = true;
    ownsRecord = true;
}

// Adds an entry to the record and returns its id. No live instance appears until a CopyFrom with
// createFromRecord, and rooms that share the record see the entry too.
int CRoom::AddRecordInstance(float x, float y, int object)
{
    if (!record) MakeEmptyRecord();
    RoomInstanceEntry e;
    // Script values: any real truncates the way the runner's conversions do.
    e.x = Real_ToInt32(x);
    e.y = Real_ToInt32(y);
    e.object = object;
    e.id = Instance_NextId();
    // An added instance has no creation code of its own.
    e.codeSlot = -1;
    e.hasCode = false;
    e.xscale = e.yscale = 1;
    e.colour = 0xFFFFFFFF;
    e.angle = 0;
    record->hasInstanceList = true;
    record->instances.push_back(e);
    return e.id;
}

// Works on the record and leaves the live tiles alone; AddTile is the live counterpart. Both draw
// ids from the same counter, so a new id is one above the last.
int CRoom::AddRecordTile(int background, int left, int top, int w, int h, float x, float y, int depth,
                         float xscale, float yscale, uint32_t tileColour)
{
    if (!record) MakeEmptyRecord();
    int id = Room_GetLastTileId() + 1;
    Room_SetLastTileId(id);
    record->tiles.push_back({Real_ToInt32(x), Real_ToInt32(y), background, left, top, w, h, depth, id, xscale,
                             yscale, tileColour});
    return id;
}

void CRoom::ClearRecordTiles()
{
    if (record) record->tiles.clear();
}

// Makes a live instance at once and leaves the record unchanged, so a room built from the record
// later will not have it.
CInstance* CRoom::CreateInstance(float x, float y, int object)
{
    int id = Instance_NextId();
    auto* inst = new CInstance(x, y, id, object, true);
    inst->CreatePhysicsBody(this);
    active.InsertByDepth(inst);
    InstanceIdHash_Add(inst);
    return inst;
}

// Takes over an existing instance: from here on the room deletes it.
void CRoom::AddInstance(CInstance* inst)
{
    active.InsertByDepth(inst);
    InstanceIdHash_Add(inst);
}

// Removes the instance from the shared lookups before freeing it. The flag i_deactivated picks the
// list to unlink from.
void CRoom::DeleteInstance(CInstance* inst)
{
    InstanceIdHash_Remove(inst);
    PendingLists_Remove(inst);
    (inst->i_deactivated ? deactivated : active).Unlink(inst);
    delete inst;
}

// Deletes the marked instances of the active list. Marked ones in the deactivated list stay until
// they are active again.
void CRoom::RemoveMarkedInstances()
{
    // Most steps destroy nothing: the walk over every instance is skipped then.
    if (MarkedInstanceCount == 0) return;
    for (CInstance* inst = active.first; inst;)
    {
        CInstance* next = inst->i_next;
        if (inst->i_marked)
        {
            InstanceIdHash_Remove(inst);
            PendingLists_Remove(inst);
            active.Unlink(inst);
            delete inst;
        }
        inst = next;
    }
}

// Moves instances whose flag no longer matches their list, and keeps the object's instance lists
// in step, so deactivated instances are not found through their object. Those activated in the
// first pass have a clear flag, so the second pass leaves them where they are.
void CRoom::ApplyActivation()
{
    for (CInstance* inst = deactivated.first; inst;)
    {
        // Unlinking and inserting rewrite the links, so the next instance is read first.
        CInstance* next = inst->i_next;
        if (!inst->i_deactivated)
        {
            deactivated.Unlink(inst);
            active.InsertByDepth(inst);
            if (inst->i_object) inst->i_object->AddInstance(inst);
        }
        inst = next;
    }
    for (CInstance* inst = active.first; inst;)
    {
        CInstance* next = inst->i_next;
        if (inst->i_deactivated)
        {
            active.Unlink(inst);
            deactivated.Append(inst);
            if (inst->i_object) inst->i_object->RemoveInstance(inst);
        }
        inst = next;
    }
}

void CRoom::ScrollBackgrounds()
{
    for (auto& b : backgrounds)
    {
        b.x += b.hspeed;
        b.y += b.vspeed;
    }
}

// ---- tiles ----------------------------------------------------------------

void CRoom::SortTiles()
{
    // A single pass detects tiles already in order, which spares the sort and keeps cachedTile
    // valid.
    bool sorted = true;
    for (size_t i = 1; i < tiles.size(); ++i)
        if (tiles[i].depth > tiles[i - 1].depth) sorted = false;
    if (sorted) return;
    // Highest depth comes first. The stable sort keeps tiles of equal depth in the order they were
    // added: depths 10, 20, 10 become 20, 10, 10 with the two tens unswapped.
    std::stable_sort(tiles.begin(), tiles.end(),
                     [](const RoomTile& a, const RoomTile& b) { return a.depth > b.depth; });
    cachedTile = -1;
}

// Gives the copy a new id, whatever id the argument held, and returns its index, not its id. The
// tile goes at the end, so depth order may be broken until SortTiles runs.
int CRoom::AddTile(const RoomTile& tile)
{
    RoomTile t = tile;
    t.id = Room_GetLastTileId() + 1;
    Room_SetLastTileId(t.id);
    tiles.push_back(t);
    cachedTile = static_cast<int>(tiles.size()) - 1;
    return cachedTile;
}

void CRoom::DeleteTile(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= tiles.size()) return;
    tiles.erase(tiles.begin() + index);
    // Later tiles moved down by one, so a remembered index could name the wrong tile.
    cachedTile = -1;
    if (tiles.empty()) tiles.shrink_to_fit();
}

// The pointer is good only until tiles are added, deleted or sorted. Null for an index out of
// range.
RoomTile* CRoom::GetTile(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= tiles.size()) return nullptr;
    return &tiles[static_cast<size_t>(index)];
}

int CRoom::FindTile(int id)
{
    // The remembered index is a hint: it counts only when it is in range and the id there matches,
    // and otherwise the vector is searched.
    if (cachedTile >= 0 && static_cast<size_t>(cachedTile) < tiles.size() && tiles[cachedTile].id == id)
        return cachedTile;
    for (size_t i = 0; i < tiles.size(); ++i)
        if (tiles[i].id == id) return cachedTile = static_cast<int>(i);
    return -1;
}

namespace
{
// The left and top edges belong to the tile, the right and bottom ones do not. A tile at x 32, 16
// wide with scale 2, covers 32 up to but not including 64, so adjoining tiles do not share a
// point.
bool TileContains(const RoomTile& t, float x, float y)
{
    return x >= t.x && x < t.x + t.width * t.xscale && y >= t.y && y < t.y + t.height * t.yscale;
}
} // namespace

// Among the tiles of this depth covering the point, returns the index of the one whose centre is
// nearest, or -1. On a tie the earlier tile wins.
int CRoom::FindTileAt(float depth, float x, float y) const
{
    int best = -1;
    double bestDist = 0;
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        const RoomTile& t = tiles[i];
        if (t.depth != depth || !TileContains(t, x, y)) continue;
        double cx = t.x + t.width * t.xscale / 2.0 - x, cy = t.y + t.height * t.yscale / 2.0 - y;
        // Squared distances order the same way as distances, so no root is needed: offsets 3 and 4
        // give 25.
        double d = cx * cx + cy * cy;
        if (best < 0 || d < bestDist)
        {
            best = static_cast<int>(i);
            bestDist = d;
        }
    }
    return best;
}

// Hidden tiles stay in the vector, so indexes hold and FindTileAt still finds them.
void CRoom::HideTileLayer(float depth)
{
    for (auto& t : tiles)
        if (t.depth == depth) t.visible = false;
}

void CRoom::ShowTileLayer(float depth)
{
    for (auto& t : tiles)
        if (t.depth == depth) t.visible = true;
}

// Only positions change, so order and cachedTile stay valid.
void CRoom::ShiftTileLayer(float depth, float dx, float dy)
{
    for (auto& t : tiles)
        if (t.depth == depth)
        {
            t.x += dx;
            t.y += dy;
        }
}

// Tiles moved to a depth already in use merge with that layer and cannot be told apart by depth
// afterwards. The order is not renewed here; SortTiles does that.
void CRoom::SetTileLayerDepth(float depth, float newDepth)
{
    for (auto& t : tiles)
        if (t.depth == depth) t.depth = newDepth;
}

// The remaining tiles keep their relative order but may change index.
void CRoom::DeleteTileLayer(float depth)
{
    tiles.erase(
        std::remove_if(tiles.begin(), tiles.end(), [&](const RoomTile& t) { return t.depth == depth; }),
        tiles.end());
    cachedTile = -1;
    if (tiles.empty()) tiles.shrink_to_fit();
}

// Removes every tile of the layer that covers the point, where FindTileAt picks just one.
void CRoom::DeleteTileLayerAt(float depth, float x, float y)
{
    tiles.erase(std::remove_if(tiles.begin(), tiles.end(),
                               [&](const RoomTile& t) { return t.depth == depth && TileContains(t, x, y); }),
                tiles.end());
    cachedTile = -1;
    if (tiles.empty()) tiles.shrink_to_fit();
}
