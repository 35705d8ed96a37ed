/*
 * Writes the whole running game into a buffer and rebuilds it from one. The order is run state,
 * globals, rooms with their instances, then virtual keys. The fields carry no names or tags, so
 * each writer and its reader must change together. A load is first only queued;
 * SavedGame_ApplyPending carries it out later. Everything is then read into a LoadedGame, and
 * Game_Apply replaces the running game only when all of it was read, so a damaged save leaves the
 * rooms, instances and globals in play as they were.
 */
#include "world/SavedGame.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "data/buffer/BufferTable.h"
#include "data/buffer/BufferBlock.h"
#include "data/buffer/ValueSerialise.h"
#include "data/file/LoadSave.h"
#include "data/package/GameImage.h"
#include "input/InputState.h"
#include "input/VirtualKey.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"
#include "runtime/VariableList.h"
#include "world/Instance.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/RoomTransition.h"
#include "world/WorldRunState.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Takes the first number of the last buffer read, even when it is not the expected marker and the
// load fails.
int SavedGameVersion = 0;

namespace
{
// Index of the buffer waiting to be loaded, or -1 for none.
int PendingLoadBuffer = -1;
// Index of the buffer SavedGame_LoadFile made, which has to be freed here, or -1. While it is set,
// further loads are refused.
int LoadFileBuffer = -1;

// Smallest stored sizes, to bound counts by the bytes left.
constexpr int INSTANCE_RECORD_MIN = 63 * 4 + 4;
// Fourteen fields of four bytes, 56 in all. A field added to the tile record must be counted here
// too.
constexpr int TILE_RECORD_BYTES = 14 * 4;

// ---- writing ---------------------------------------------------------------------------------

void PutNumber(IBuffer* b, int type, double v)
{
    // Numbers travel as double, which holds every 32-bit integer and float exactly, so nothing is
    // lost before the buffer converts to the stored type.
    b->Write(type, &v);
}
void PutS32(IBuffer* b, int v)
{
    PutNumber(b, eBuffer_S32, v);
}
void PutU32(IBuffer* b, uint32_t v)
{
    PutNumber(b, eBuffer_U32, v);
}
void PutF32(IBuffer* b, float v)
{
    PutNumber(b, eBuffer_F32, v);
}
// A flag takes a full four bytes, which the size bounds for counts rely on.
void PutFlag(IBuffer* b, bool v)
{
    PutS32(b, v ? 1 : 0);
}

// ---- reading ---------------------------------------------------------------------------------

// Typed reads that fail, instead of reading past the end, when the value is not all there.
class CSavedReader
{
  public:
    // Borrows the buffer and moves its position, so code that reads from Buffer() directly carries
    // on where the reader stopped, and the other way round.
    explicit CSavedReader(IBuffer* buffer) : m_Buffer(buffer) {}

    // Counted from the next aligned position, and 0 rather than negative when that lies at or past
    // the end.
    int64_t Left() const
    {
        const int64_t at = Aligned();
        return at < m_Buffer->m_Size ? m_Buffer->m_Size - at : 0;
    }
    bool S32(int* out) { return Number(eBuffer_S32, 4, out); }
    bool S16(int* out) { return Number(eBuffer_S16, 2, out); }
    // Does not go through Number, because a value such as 4294967295 does not fit the int that
    // Number produces.
    bool U32(uint32_t* out)
    {
        double v;
        if (!Real(eBuffer_U32, 4, &v)) return false;
        *out = static_cast<uint32_t>(v);
        return true;
    }
    bool F32(float* out)
    {
        double v;
        if (!Real(eBuffer_F32, 4, &v)) return false;
        *out = static_cast<float>(v);
        return true;
    }
    bool F64(double* out) { return Real(eBuffer_F64, 8, out); }
    // Any number other than 0 reads as true.
    bool Flag(bool* out)
    {
        int v;
        if (!S32(&v)) return false;
        *out = v != 0;
        return true;
    }
    // A text; isNull tells the stored null text from the empty one.
    bool Text(std::string* out, bool* isNull = nullptr)
    {
        const int64_t at = Aligned();
        if (at >= m_Buffer->m_Size) return false;
        // The terminator must lie within the bytes left; without this check ReadString could run
        // past the end of the buffer.
        const void* end = std::memchr(m_Buffer->m_pData + at, 0, static_cast<size_t>(m_Buffer->m_Size - at));
        if (!end) return false;
        char* text = m_Buffer->ReadString();
        if (isNull) *isNull = text == nullptr;
        out->assign(text ? text : "");
        // ReadString hands over its own allocation, which is released once the text is copied.
        MEM_FREE(text);
        return true;
    }
    IBuffer* Buffer() const { return m_Buffer; }
    // Refuses a count the remaining bytes cannot hold, before anything is allocated for it. With
    // 560 bytes left and 56 for each record, 10 passes and 11 fails.
    bool Count(int* out, int minBytesEach) { return S32(out) && *out >= 0 && *out <= Left() / minBytesEach; }

  private:
    // Rounds the position up to the alignment: 13 with alignment 4 becomes 16, and 16 stays 16. An
    // alignment of 0 or less counts as 1.
    int64_t Aligned() const
    {
        const int64_t a = m_Buffer->m_Alignment > 0 ? m_Buffer->m_Alignment : 1;
        return (static_cast<int64_t>(m_Buffer->m_Position) + a - 1) / a * a;
    }
    // All the numeric reads end here. The size must be that of the type, since it decides whether
    // the value is all there; out is left alone on failure.
    bool Real(int type, int size, double* out)
    {
        if (m_Buffer->m_Position < 0 || Aligned() + size > m_Buffer->m_Size) return false;
        VMValue v{};
        const int rc = m_Buffer->Read(type, &v);
        const bool ok = rc == 0 && v.kind == VALUE_REAL;
        if (ok) *out = v.real;
        VMValue_Free(&v);
        return ok;
    }
    bool Number(int type, int size, int* out)
    {
        double v;
        if (!Real(type, size, &v)) return false;
        *out = Real_ToInt32(v);
        return true;
    }

    IBuffer* m_Buffer;
};

// ---- run state -----------------------------------------------------------------------------

struct RunStateValues
{
    // Filled by RunState_Read and copied to the globals by RunState_Apply, so a load that fails
    // half way has not touched them.
    int gameId = 0, roomIndex = 0, newRoomCode = -1, transition = 0, score = 0;
    bool showScore = false, showScoreAssigned = false;
    std::string captionScore;
    int lives = 0;
    bool showLives = false;
    std::string captionLives;
    double health = 0;
    bool showHealth = false;
    std::string captionHealth;
    int cursor = -1, steps = 0;
    bool draw = true;
};

// The field order is the format: RunState_Read must follow it exactly.
void RunState_Write(IBuffer* b)
{
    PutS32(b, SAVED_GAME_MARKER);
    PutS32(b, GameId);
    PutS32(b, CurrentRoomIndex);
    PutS32(b, NewRoomCode);
    PutS32(b, TransitionKind);
    PutS32(b, Score);
    PutFlag(b, ShowScore);
    PutFlag(b, ShowScoreAssigned);
    b->WriteString(CaptionScore.c_str());
    PutS32(b, Lives);
    PutFlag(b, ShowLives);
    b->WriteString(CaptionLives.c_str());
    // Health is a double and is stored in eight bytes; the other numbers here take four.
    PutNumber(b, eBuffer_F64, Health);
    PutFlag(b, ShowHealth);
    b->WriteString(CaptionHealth.c_str());
    PutS32(b, CursorSprite);
    PutS32(b, StepCounter);
    PutFlag(b, DrawEnabled);
}

bool RunState_Read(CSavedReader& r, RunStateValues* v)
{
    int marker = 0;
    if (!r.S32(&marker)) return false;
    SavedGameVersion = marker;
    if (marker != SAVED_GAME_MARKER) return false;
    // The chain stops at the first failed read, so no later field is taken from a wrong position.
    return r.S32(&v->gameId) && r.S32(&v->roomIndex) && r.S32(&v->newRoomCode) && r.S32(&v->transition) &&
           r.S32(&v->score) && r.Flag(&v->showScore) && r.Flag(&v->showScoreAssigned) &&
           r.Text(&v->captionScore) && r.S32(&v->lives) && r.Flag(&v->showLives) &&
           r.Text(&v->captionLives) && r.F64(&v->health) && r.Flag(&v->showHealth) &&
           r.Text(&v->captionHealth) && r.S32(&v->cursor) && r.S32(&v->steps) && r.Flag(&v->draw);
}

// NewRoomCode comes back too, so a room change that was waiting when the game was saved is waiting
// again after the load.
void RunState_Apply(const RunStateValues& v)
{
    GameId = v.gameId;
    CurrentRoomIndex = v.roomIndex;
    NewRoomCode = v.newRoomCode;
    TransitionKind = v.transition;
    Score = v.score;
    ShowScore = v.showScore;
    ShowScoreAssigned = v.showScoreAssigned;
    CaptionScore = v.captionScore;
    Lives = v.lives;
    ShowLives = v.showLives;
    CaptionLives = v.captionLives;
    Health = v.health;
    ShowHealth = v.showHealth;
    CaptionHealth = v.captionHealth;
    CursorSprite = v.cursor;
    StepCounter = v.steps;
    DrawEnabled = v.draw;
}

// ---- instances -----------------------------------------------------------------------------

void Instance_Write(IBuffer* b, CInstance* in)
{
    // Fetched through GetBBox rather than from the stored box, which may be marked as out of date.
    const InstanceBBox& box = in->GetBBox();
    PutS32(b, in->i_id);
    PutFlag(b, in->i_deactivated);
    PutS32(b, in->i_objindex);
    PutS32(b, in->i_spriteindex);
    // The order inside these braces is the stored order; Instance_Read lists the same fields in
    // the same sequence.
    for (float f : {in->i_imageindex, in->i_imagespeed, in->i_imagescalex, in->i_imagescaley,
                    in->i_imageangle, in->i_imagealpha})
        PutF32(b, f);
    // Written unsigned and cast back when read: -1 is stored as 4294967295 and returns as -1.
    PutU32(b, static_cast<uint32_t>(in->i_imageblend));
    PutS32(b, in->i_maskindex);
    PutF32(b, in->i_depth);
    PutFlag(b, in->i_precise);
    for (float f :
         {in->i_x, in->i_y, in->i_xstart, in->i_ystart, in->i_xprevious, in->i_yprevious, in->i_direction,
          in->i_speed, in->i_friction, in->i_gravitydir, in->i_gravity, in->i_hspeed, in->i_vspeed})
        PutF32(b, f);
    PutS32(b, box.left);
    PutS32(b, box.right);
    PutS32(b, box.top);
    PutS32(b, box.bottom);
    PutFlag(b, in->i_visible);
    PutFlag(b, in->i_solid);
    PutFlag(b, in->i_persistent);
    // No count is written, so the number of timers is itself part of the format.
    for (int t : in->i_timer)
        PutS32(b, t);
    PutFlag(b, in->i_marked);
    PutS32(b, in->i_pathindex);
    for (float f : {in->i_pathposition, in->i_pathpositionprevious, in->i_pathspeed, in->i_pathscale,
                    in->i_pathorientation})
        PutF32(b, f);
    PutS32(b, in->i_pathend);
    PutF32(b, in->i_pathxstart);
    PutF32(b, in->i_pathystart);
    PutS32(b, in->i_timelineindex);
    PutF32(b, in->i_timelinepositionprevious);
    PutF32(b, in->i_timelineposition);
    PutF32(b, in->i_timelinespeed);
    PutFlag(b, in->i_timelinerunning);
    PutFlag(b, in->i_timelineloop);
    PutFlag(b, in->i_outside);
    // The variables come last and vary in length, which is why an instance record has only a
    // minimum size.
    VariableList_Serialise(in->i_variables, b);
}

// A new instance, in no list and not in the id hash, or null when the record is damaged.
CInstance* Instance_Read(CSavedReader& r)
{
    int id, object;
    bool deactivated;
    // These three come first because the constructor needs the id and the object. An object index
    // this game does not have fails the load.
    if (!r.S32(&id) || !r.Flag(&deactivated) || !r.S32(&object) || !Object_Exists(object)) return nullptr;
    // Held by a smart pointer, so each early return below also destroys the half-read instance.
    auto inst = std::make_unique<CInstance>(0.0f, 0.0f, id, object, false);
    CInstance* in = inst.get();
    in->i_deactivated = deactivated;
    uint32_t blend = 0;
    // From here on, ok turns false at the first failed read and the later reads are skipped; it is
    // tested once, after the fixed fields.
    bool ok = r.S32(&in->i_spriteindex);
    for (float* f : {&in->i_imageindex, &in->i_imagespeed, &in->i_imagescalex, &in->i_imagescaley,
                     &in->i_imageangle, &in->i_imagealpha})
        ok = ok && r.F32(f);
    ok = ok && r.U32(&blend) && r.S32(&in->i_maskindex) && r.F32(&in->i_depth) && r.Flag(&in->i_precise);
    in->i_imageblend = static_cast<int>(blend);
    for (float* f : {&in->i_x, &in->i_y, &in->i_xstart, &in->i_ystart, &in->i_xprevious, &in->i_yprevious,
                     &in->i_direction, &in->i_speed, &in->i_friction, &in->i_gravitydir, &in->i_gravity,
                     &in->i_hspeed, &in->i_vspeed})
        ok = ok && r.F32(f);
    ok = ok && r.S32(&in->i_bbox.left) && r.S32(&in->i_bbox.right) && r.S32(&in->i_bbox.top) &&
         r.S32(&in->i_bbox.bottom);
    ok = ok && r.Flag(&in->i_visible) && r.Flag(&in->i_solid) && r.Flag(&in->i_persistent);
    for (int& t : in->i_timer)
        ok = ok && r.S32(&t);
    bool marked = false;
    ok = ok && r.Flag(&marked) && r.S32(&in->i_pathindex);
    // Through Mark, so the room's removal pass knows there is one to remove.
    if (marked) in->Mark();
    for (float* f : {&in->i_pathposition, &in->i_pathpositionprevious, &in->i_pathspeed, &in->i_pathscale,
                     &in->i_pathorientation})
        ok = ok && r.F32(f);
    ok = ok && r.S32(&in->i_pathend) && r.F32(&in->i_pathxstart) && r.F32(&in->i_pathystart) &&
         r.S32(&in->i_timelineindex) && r.F32(&in->i_timelinepositionprevious) &&
         r.F32(&in->i_timelineposition) && r.F32(&in->i_timelinespeed) && r.Flag(&in->i_timelinerunning) &&
         r.Flag(&in->i_timelineloop) && r.Flag(&in->i_outside);
    if (!ok) return nullptr;
    // The box is recomputed from the restored state the next time it is asked for.
    in->i_bboxdirty = true;
    // The record holds neither of the next two values: the depth counts as already sorted, and the
    // create event as already run.
    in->i_depthsorted = in->i_depth;
    in->i_createdone = true;
    // Loaded instances are not new to the step that follows.
    in->i_createstamp = EventPassStamp - 1;
    if (!VariableList_Deserialise(in->i_variables, r.Buffer())) return nullptr;
    // From here the caller owns the instance.
    return inst.release();
}
// ---- rooms -----------------------------------------------------------------------------------

void Room_Write(IBuffer* b, CRoom* room)
{
    // The caption may be null; Room_Read asks for the null text separately so that it does not
    // come back as an empty one.
    b->WriteString(room->caption);
    PutS32(b, room->width);
    PutS32(b, room->height);
    PutS32(b, room->speed);
    PutFlag(b, room->persistent);
    PutU32(b, room->colour);
    PutFlag(b, room->showColour);
    b->WriteString(room->creationCodeText);
    // Backgrounds and views are written without a count, so their numbers in a room are fixed by
    // the format. Tiles and instances vary and get one.
    for (const RoomBackground& g : room->backgrounds)
    {
        PutFlag(b, g.visible);
        PutFlag(b, g.foreground);
        PutS32(b, g.index);
        PutF32(b, g.x);
        PutF32(b, g.y);
        PutFlag(b, g.htiled);
        PutFlag(b, g.vtiled);
        PutF32(b, g.hspeed);
        PutF32(b, g.vspeed);
        PutF32(b, g.xscale);
        PutF32(b, g.yscale);
        PutS32(b, static_cast<int>(g.blend));
        PutF32(b, g.alpha);
    }
    PutFlag(b, room->viewsEnabled);
    for (const RoomView& v : room->views)
    {
        PutFlag(b, v.visible);
        // The view rectangle is held in floats but stored as whole numbers, so a view at 10.5
        // loses its fraction in a save.
        PutS32(b, Real_ToInt32(v.xview));
        PutS32(b, Real_ToInt32(v.yview));
        PutS32(b, Real_ToInt32(v.wview));
        PutS32(b, Real_ToInt32(v.hview));
        PutS32(b, v.xport);
        PutS32(b, v.yport);
        PutS32(b, v.wport);
        PutS32(b, v.hport);
        PutF32(b, v.angle);
        PutS32(b, v.hborder);
        PutS32(b, v.vborder);
        PutS32(b, v.hspeed);
        PutS32(b, v.vspeed);
        PutS32(b, v.object);
        PutS32(b, v.surfaceId);
    }
    PutS32(b, static_cast<int>(room->tiles.size()));
    for (const RoomTile& t : room->tiles)
    {
        PutF32(b, t.x);
        PutF32(b, t.y);
        PutS32(b, t.background);
        PutS32(b, t.left);
        PutS32(b, t.top);
        PutS32(b, t.width);
        PutS32(b, t.height);
        PutF32(b, t.depth);
        PutS32(b, t.id);
        PutF32(b, t.xscale);
        PutF32(b, t.yscale);
        PutS32(b, static_cast<int>(t.blend));
        PutF32(b, t.alpha);
        PutFlag(b, t.visible);
    }
    for (RoomInstanceList* list : {&room->active, &room->deactivated})
    {
        // The reader trusts this number to find the end of the list, so count must match the
        // instances actually linked.
        PutS32(b, list->count);
        for (CInstance* in = list->first; in; in = in->i_next)
            Instance_Write(b, in);
    }
}

bool Room_ReadInstances(CSavedReader& r, CRoom* room)
{
    // One pass for each list Room_Write stored, active and then deactivated.
    for (int pass = 0; pass < 2; ++pass)
    {
        int count;
        if (!r.Count(&count, INSTANCE_RECORD_MIN)) return false;
        for (int i = 0; i < count; ++i)
        {
            CInstance* in = Instance_Read(r);
            if (!in) return false;
            // The instance's own flag chooses the list, not the pass it was read in. Active ones
            // are placed by depth, deactivated ones keep their stored order.
            if (in->i_deactivated)
                room->deactivated.Append(in);
            else
                room->active.InsertByDepth(in);
        }
    }
    return true;
}

// A new runtime room from its record, or null when the record is damaged.
CRoom* Room_Read(CSavedReader& r)
{
    auto room = std::make_unique<CRoom>();
    std::string caption, code;
    bool captionNull = false, codeNull = false;
    uint32_t colour = 0;
    // Evaluated from left to right, so this is also the order of the fields in the record.
    bool ok = r.Text(&caption, &captionNull) && r.S32(&room->width) && r.S32(&room->height) &&
              r.S32(&room->speed) && r.Flag(&room->persistent) && r.U32(&colour) &&
              r.Flag(&room->showColour) && r.Text(&code, &codeNull);
    if (!ok) return nullptr;
    room->colour = colour;
    room->SetCaption(captionNull ? nullptr : caption.c_str());
    room->SetCreationCodeText(codeNull ? nullptr : code.c_str());
    for (RoomBackground& g : room->backgrounds)
    {
        int blend = 0;
        ok = ok && r.Flag(&g.visible) && r.Flag(&g.foreground) && r.S32(&g.index) && r.F32(&g.x) &&
             r.F32(&g.y) && r.Flag(&g.htiled) && r.Flag(&g.vtiled) && r.F32(&g.hspeed) && r.F32(&g.vspeed) &&
             r.F32(&g.xscale) && r.F32(&g.yscale) && r.S32(&blend) && r.F32(&g.alpha);
        g.blend = static_cast<unsigned>(blend);
    }
    ok = ok && r.Flag(&room->viewsEnabled);
    for (RoomView& v : room->views)
    {
        int xv = 0, yv = 0, wv = 0, hv = 0;
        ok = ok && r.Flag(&v.visible) && r.S32(&xv) && r.S32(&yv) && r.S32(&wv) && r.S32(&hv) &&
             r.S32(&v.xport) && r.S32(&v.yport) && r.S32(&v.wport) && r.S32(&v.hport) && r.F32(&v.angle) &&
             r.S32(&v.hborder) && r.S32(&v.vborder) && r.S32(&v.hspeed) && r.S32(&v.vspeed) &&
             r.S32(&v.object) && r.S32(&v.surfaceId);
        v.xview = static_cast<float>(xv);
        v.yview = static_cast<float>(yv);
        v.wview = static_cast<float>(wv);
        v.hview = static_cast<float>(hv);
    }
    int tiles = 0;
    ok = ok && r.Count(&tiles, TILE_RECORD_BYTES);
    // Tested before the resize, so a count that failed its bound never sizes the tile list.
    if (!ok) return nullptr;
    room->tiles.resize(static_cast<size_t>(tiles));
    for (RoomTile& t : room->tiles)
    {
        int blend = 0;
        ok = ok && r.F32(&t.x) && r.F32(&t.y) && r.S32(&t.background) && r.S32(&t.left) && r.S32(&t.top) &&
             r.S32(&t.width) && r.S32(&t.height) && r.F32(&t.depth) && r.S32(&t.id) && r.F32(&t.xscale) &&
             r.F32(&t.yscale) && r.S32(&blend) && r.F32(&t.alpha) && r.Flag(&t.visible);
        t.blend = static_cast<unsigned>(blend);
    }
    room->tileCount = tiles;
    // Instances already read belong to the room by now and go with it when a later one fails.
    if (!ok || !Room_ReadInstances(r, room.get())) return nullptr;
    return room.release();
}

// ---- the whole game --------------------------------------------------------------------------

// Everything a load reads, held apart from the running game until all of it is sound.
struct LoadedGame
{
    // Owns the rooms it has read. A failed load drops them through the destructor; a successful
    // one hands them to RuntimeRooms.
    RunStateValues run;
    CVariableList globals;
    std::vector<uint8_t> globalFlags;
    int lastInstanceId = 0, lastTileId = 0;
    std::vector<CRoom*> rooms;
    VirtualKeyBlock virtualKeys;

    LoadedGame() = default;
    // Copying is ruled out because two copies would delete the same rooms.
    LoadedGame(const LoadedGame&) = delete;
    LoadedGame& operator=(const LoadedGame&) = delete;
    ~LoadedGame()
    {
        for (CRoom* room : rooms)
            delete room;
    }
};

bool Globals_Read(CSavedReader& r, LoadedGame* game)
{
    if (!VariableList_Deserialise(&game->globals, r.Buffer())) return false;
    int count = 0;
    // Each flag is stored in four bytes, hence the bound.
    if (!r.Count(&count, 4)) return false;
    game->globalFlags.assign(static_cast<size_t>(count), 0);
    for (uint8_t& flag : game->globalFlags)
    {
        bool set = false;
        if (!r.Flag(&set)) return false;
        flag = set ? 1 : 0;
    }
    return true;
}

// Accepts the four special codes and the index of an existing room. A code such as -5 is neither
// and fails the load.
bool RoomCodeNamesRoom(int code)
{
    if (code == ROOM_CODE_NONE || code == ROOM_CODE_END || code == ROOM_CODE_RESTART ||
        code == ROOM_CODE_STOP)
        return true;
    return code >= 0 && Room_Exists(code);
}

bool Rooms_Read(CSavedReader& r, LoadedGame* game)
{
    int slots = 0;
    // A slot takes at least the four bytes of its presence flag, which bounds their number.
    if (!r.Count(&slots, 4) || !r.S32(&game->lastInstanceId) || !r.S32(&game->lastTileId)) return false;
    game->rooms.assign(static_cast<size_t>(slots), nullptr);
    for (int i = 0; i < slots; ++i)
    {
        bool present = false;
        if (!r.Flag(&present)) return false;
        if (!present) continue;
        // A slot may hold a room only where this game has one with the same index.
        if (!Room_Exists(i)) return false;
        CRoom* room = Room_Read(r);
        if (!room) return false;
        room->SetName(Room_GetName(i));
        if (const CRoom* source = Room_GetTemplate(i))
        {
            // What the record does not carry comes from the room's template.
            room->creationCode = source->creationCode;
            room->record = source->record;
            room->physics = source->physics;
        }
        // Stored only when complete; from here the LoadedGame deletes it if the load fails later.
        game->rooms[static_cast<size_t>(i)] = room;
    }
    const int current = game->run.roomIndex;
    // Game_Apply uses the current room without a test, so its slot must exist and be filled.
    if (current < 0 || current >= slots || !game->rooms[static_cast<size_t>(current)]) return false;
    return RoomCodeNamesRoom(game->run.newRoomCode);
}

// Replaces the running state with the loaded one; nothing here can fail.
void Game_Apply(LoadedGame* game)
{
    // Every instance of every runtime room goes, with whatever still refers to it.
    Room_DestroyRuntimeRooms();
    // These lists still point to the instances just deleted, so they are emptied before anything
    // walks them.
    Object_ClearAllInstanceLists();
    // Destroys the instances that no room held but the id table still knew.
    InstanceIdHash_DestroyAll();
    // Changes queued for the old instances must not be applied to the loaded game.
    DepthChangedList.Clear();
    ObjectChangedList.Clear();
    ActivationChangedList.Clear();

    // Has to come before the current room is chosen below, because it sets CurrentRoomIndex.
    RunState_Apply(game->run);
    Variable_Globals()->Clear();
    Variable_Globals()->CopyFrom(&game->globals);
    std::vector<uint8_t>& flags = Variable_GlobalVarFlags();
    // The flag table keeps its size: variable ids index it.
    std::fill(flags.begin(), flags.end(), 0);
    // Stops at the shorter of the two: with 5 saved flags and a table of 3, the last two are
    // dropped; with 3 and 5, the last two stay 0.
    for (size_t i = 0; i < game->globalFlags.size() && i < flags.size(); ++i)
        flags[i] = game->globalFlags[i];
    Room_SetLastInstanceId(game->lastInstanceId);
    Room_SetLastTileId(game->lastTileId);

    // RuntimeRooms was emptied above, so the swap passes on ownership and leaves the LoadedGame
    // nothing to delete.
    RuntimeRooms.swap(game->rooms);
    // A save with 2 slots in a game of 5 rooms ends with 5, the last three empty and counted as
    // not visited.
    if (RuntimeRooms.size() < static_cast<size_t>(Room_Count()))
        RuntimeRooms.resize(static_cast<size_t>(Room_Count()), nullptr);
    CurrentRoom = RuntimeRooms[static_cast<size_t>(CurrentRoomIndex)];
    // Only the current room's instances are registered. Those of the other rooms join when
    // Run_StartRoom enters their room.
    for (CInstance* in = CurrentRoom->active.first; in; in = in->i_next)
    {
        if (in->i_object) in->i_object->AddInstance(in);
        InstanceIdHash_Add(in);
    }
    // Deactivated instances can be found by id but stay out of their object's lists.
    for (CInstance* in = CurrentRoom->deactivated.first; in; in = in->i_next)
        InstanceIdHash_Add(in);
    VirtualKey_ApplyBlock(game->virtualKeys);
}

// Does nothing when no load file is held, so it can be called at any time.
void FreeLoadFileBuffer()
{
    if (LoadFileBuffer < 0) return;
    Buffer_Free(LoadFileBuffer);
    LoadFileBuffer = -1;
}
} // namespace

// The physics test runs before the first write, so a refused save adds nothing to the buffer.
bool SavedGame_SaveToBuffer(IBuffer* buffer)
{
    // Only rooms whose data switches physics on are refused: a world made by a script in a
    // room without the flag does not stop the save (its bodies and particles are not saved).
    for (CRoom* room : RuntimeRooms)
        if (room && room->physics)
        {
            ShowError("ERROR: game_save unavailable for rooms using physics", true);
            return false;
        }
    RunState_Write(buffer);
    // Has to produce what Globals_Read expects: the variables, then a count and one flag for each.
    Variable_Global_Save(buffer);
    PutS32(buffer, static_cast<int>(RuntimeRooms.size()));
    PutS32(buffer, Room_GetLastInstanceId());
    PutS32(buffer, Room_GetLastTileId());
    for (CRoom* room : RuntimeRooms)
    {
        // An empty slot is stored as this flag alone, so the slot number keeps telling which room
        // follows.
        PutFlag(buffer, room != nullptr);
        if (room) Room_Write(buffer, room);
    }
    VirtualKey_Save(buffer);
    return true;
}

bool SavedGame_SaveFile(const char* name)
{
    // Starts at 131072 bytes and grows as needed; alignment 1 leaves no padding between the
    // values.
    IBuffer buffer(131072, eBuffer_Grow, 1);
    if (buffer.m_Size == 0 || !SavedGame_SaveToBuffer(&buffer)) return false;
    // The block is larger than what was written: the file takes the bytes up to the position.
    return LoadSave_WriteSaveFile(name, buffer.m_pData, buffer.m_Position);
}

// Writes from the buffer's current position. An unknown index gives false.
bool SavedGame_SaveBuffer(int bufferIndex)
{
    IBuffer* buffer = Buffer_Get(bufferIndex);
    return buffer && SavedGame_SaveToBuffer(buffer);
}

bool SavedGame_LoadFile(const char* name)
{
    int size = 0;
    uint8_t* bytes = LoadSave_ReadSaveFile(name, &size);
    // The player's saved file is tried first; a file shipped with the game is used only when there
    // is none.
    if (!bytes) bytes = LoadSave_ReadBundleFile(name, &size);
    if (!bytes)
    {
        std::string resolved = LoadSave_SavePath(name);
        DebugConsole->Output("WARNING: Game load failed, %s not found\n",
                             resolved.empty() ? name : resolved.c_str());
        return false;
    }
    if (LoadFileBuffer >= 0)
    {
        // The file has already been read at this point, so its bytes are released before the load
        // is refused.
        MEM_FREE(bytes);
        DebugConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
        return false;
    }
    // An empty file still makes a buffer (of one byte), which then fails to load.
    const int index = Buffer_CreateFromMemory(bytes, size > 0 ? size : 1, true);
    if (index < 0)
    {
        // The bytes are freed here only because no buffer was made to take them over.
        MEM_FREE(bytes);
        return false;
    }
    if (!SavedGame_QueueLoad(index))
    {
        Buffer_Free(index);
        return false;
    }
    // Set only after queuing, because SavedGame_QueueLoad refuses every load while this index is
    // held.
    LoadFileBuffer = index;
    return true;
}

// Only notes the index; the game goes on unchanged until SavedGame_ApplyPending. Queuing a second
// buffer replaces the first, unless a load file is held.
bool SavedGame_QueueLoad(int bufferIndex)
{
    if (LoadFileBuffer >= 0)
    {
        DebugConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
        return false;
    }
    if (!Buffer_Get(bufferIndex))
    {
        DebugConsole->Output("WARNING: No buffer available for %d\n", bufferIndex);
        return false;
    }
    PendingLoadBuffer = bufferIndex;
    return true;
}

// Reads from the buffer's current position. After success the position stays behind the saved
// game; after a failure it is put back.
bool SavedGame_LoadFromBuffer(IBuffer* buffer)
{
    const int start = buffer->m_Position;
    CSavedReader r(buffer);
    auto game = std::make_unique<LoadedGame>();
    // The sections are read in the order SavedGame_SaveToBuffer writes them, and the first failure
    // skips the rest.
    const bool ok = RunState_Read(r, &game->run) && Globals_Read(r, game.get()) &&
                    Rooms_Read(r, game.get()) && VirtualKey_ReadBlock(buffer, &game->virtualKeys);
    if (!ok)
    {
        buffer->m_Position = start;
        DebugConsole->Output("WARNING: Load game failed, the saved game is damaged\n");
        return false;
    }
    Game_Apply(game.get());
    return true;
}

// False means either that nothing was queued or that the load failed.
bool SavedGame_ApplyPending()
{
    if (PendingLoadBuffer < 0) return false;
    const int index = PendingLoadBuffer;
    // Cleared before the load is tried, so a damaged save is not tried again on the next call.
    PendingLoadBuffer = -1;
    // Input made before the load belongs to the game that is being left.
    IO_Clear();
    // Looked up again, since the buffer may have been freed after it was queued.
    IBuffer* buffer = Buffer_Get(index);
    const bool ok = buffer && SavedGame_LoadFromBuffer(buffer);
    // Frees only a buffer made by SavedGame_LoadFile, whether the load worked or not; one queued
    // by index stays with its owner.
    if (index == LoadFileBuffer) FreeLoadFileBuffer();
    return ok;
}

// Forgets a queued load without carrying it out and releases the load file's buffer if there is
// one.
void SavedGame_Reset()
{
    PendingLoadBuffer = -1;
    FreeLoadFileBuffer();
}
