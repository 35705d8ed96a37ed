/*
 * Writes the game-structure packet from the loaded game data. CollectCode runs first and gives
 * each code unit its place; the sections after CODE then refer to units by that place and a code
 * id, so the list must not change while the packet is written. Sections open with a four-letter
 * tag and follow a fixed order. Where the number of entries is not known beforehand, a placeholder
 * is left and patched after the loop.
 */
#include "world/debugger/DebugStructure.h"

#include "base/Console.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/BuiltinVariable.h"
#include "runtime/Code.h"
#include "runtime/CodeStrings.h"
#include "runtime/CodeVariable.h"
#include "runtime/vm/VMDebugViews.h"
#include "world/Event.h"
#include "world/Object.h"
#include "world/Room.h"
#include "world/Script.h"
#include "world/TimeLine.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
constexpr uint32_t STRUCTURE_VERSION = 4;
constexpr uint32_t PLATFORM_ID = 0;

// The game's code units, in the order the packet lists them: the units of the CODE chunk,
// then those of objects, scripts, rooms and timelines that are not among them.
struct CodeList
{
    // Both members grow together in Add, so for a listed unit, index[units[i]] is i.
    std::vector<const CCode*> units;
    std::unordered_map<const CCode*, uint32_t> index;

    void Add(const CCode* code)
    {
        // A unit reached twice, say from the chunk and from an object's event, keeps its first
        // place. Leaving out units without byte code lets WriteCode use m_byteCode unchecked.
        if (!code || !code->m_byteCode || index.count(code)) return;
        index.emplace(code, uint32_t(units.size()));
        units.push_back(code);
    }
    // Gives 0xffffffff both for null and for a unit that is not in the list.
    uint32_t IndexOf(const CCode* code) const
    {
        auto at = code ? index.find(code) : index.end();
        return at == index.end() ? 0xffffffffu : at->second;
    }
};

// An event without a source counts as having no code, even if its code field is set.
const CCode* EventCode(const CEvent* e)
{
    return e && e->source ? e->code : nullptr;
}

template <typename Fn> void ForEachInstanceCode(const CRoom* room, Fn fn)
{
    if (!room || !room->record) return;
    for (const RoomInstanceEntry& e : room->record->instances)
    {
        // The code slot is looked up only for entries that name an object and say they have code.
        if (e.object < 0 || !e.hasCode) continue;
        const CCode* code = Code_Get(e.codeSlot);
        if (code) fn(code, e);
    }
}

CodeList CollectCode()
{
    CodeList list;
    // The chunk's units are kept newest first; the packet lists them in chunk order.
    std::vector<const CCode*> chunk;
    for (const CCode* c = Code_ChunkUnits(); c; c = c->m_next)
        chunk.push_back(c);
    // Units kept as C, B, A are added as A, B, C and get places 0, 1 and 2.
    for (auto it = chunk.rbegin(); it != chunk.rend(); ++it)
        list.Add(*it);
    // From here on Add drops what the chunk already gave, so these walks append only the units not
    // yet listed. They may pass null, which Add ignores.
    Object_ForEach(
        [&](CObject* o)
        {
            for (int type = 0; type < EVENT_TYPE_COUNT; ++type)
                for (const CEvent* e : o->events[type])
                    list.Add(EventCode(e));
            for (const auto& pair : o->collisionEvents)
                list.Add(EventCode(pair.second));
        });
    for (int i = 0; i < Script_Count(); ++i)
        if (const CScript* s = Script_Get(i)) list.Add(s->code);
    for (int i = 0; i < Room_Count(); ++i)
    {
        const CRoom* room = Room_GetTemplate(i);
        if (!room) continue;
        list.Add(room->creationCode);
        ForEachInstanceCode(room, [&](const CCode* code, const RoomInstanceEntry&) { list.Add(code); });
    }
    for (int i = 0; i < TimeLine_Count(); ++i)
        if (const CTimeLine* t = TimeLine_Get(i))
            for (const TimeLineMoment& m : t->moments)
                list.Add(EventCode(m.event));
    return list;
}

// Takes 12 bytes: the place in the CODE list, then the 64-bit id. A null code gives 0xffffffff and
// 0, which keeps the width the same.
void WriteCodeRef(CDebugWriter& w, const CodeList& list, const CCode* code)
{
    w.U32(list.IndexOf(code));
    w.U64(code ? VMDebug_CodeId(code->m_byteCode) : 0);
}

void WriteCode(CDebugWriter& w, const CodeList& list)
{
    w.U32(uint32_t(list.units.size()));
    for (size_t i = 0; i < list.units.size(); ++i)
    {
        const CCode* c = list.units[i];
        w.U32(uint32_t(i));
        w.String(c->m_name);
        VMDebug_CodeId(c->m_byteCode);
        w.Blob(c->m_byteCode->m_data, c->m_byteCode->m_size);
    }
}

void WriteHandler(CDebugWriter& w, const CodeList& list, int subtype, const CEvent* e)
{
    const CCode* code = EventCode(e);
    w.U32(uint32_t(subtype));
    WriteCodeRef(w, list, code);
    w.String(code ? code->m_name : nullptr);
}

void WriteObjects(CDebugWriter& w, const CodeList& list)
{
    // Object_ForEach gives no count beforehand, so objects are counted as they are written.
    const size_t countAt = w.Placeholder();
    uint32_t count = 0;
    Object_ForEach(
        [&](CObject* o)
        {
            ++count;
            w.U32(uint32_t(o->index));
            // Only the low three flag bits go out: flags 13 is sent as 5.
            w.U32(o->flags & 7);
            w.U32(uint32_t(o->sprite));
            w.U32(uint32_t(o->mask));
            w.U32(uint32_t(o->depth));
            w.U32(uint32_t(o->parent));
            w.String(o->name);
            for (int type = 0; type < EVENT_TYPE_COUNT; ++type)
            {
                // Event types are told apart by position alone, so a type without handlers still
                // gets its count of 0.
                const size_t at = w.Placeholder();
                uint32_t present = 0;
                if (type == EVENT_COLLISION)
                {
                    // Sorted by their number in a copy, which gives the packet a steady order and
                    // leaves the object's own list as it is.
                    std::vector<std::pair<int, CEvent*>> pairs = o->collisionEvents;
                    std::sort(pairs.begin(), pairs.end(),
                              [](const auto& a, const auto& b) { return a.first < b.first; });
                    for (const auto& pair : pairs)
                        if (EventCode(pair.second))
                        {
                            WriteHandler(w, list, pair.first, pair.second);
                            ++present;
                        }
                }
                const std::vector<CEvent*>& events = o->events[type];
                // The subtype is the slot number, so gaps show: with slots 0 and 2 filled, two
                // handlers go out, numbered 0 and 2. For the collision type they share one count
                // with the pairs above.
                for (size_t sub = 0; sub < events.size(); ++sub)
                    if (EventCode(events[sub]))
                    {
                        WriteHandler(w, list, int(sub), events[sub]);
                        ++present;
                    }
                w.Patch(at, present);
            }
        });
    w.Patch(countAt, count);
}

void WriteScripts(CDebugWriter& w, const CodeList& list)
{
    const size_t at = w.Placeholder();
    uint32_t count = 0;
    for (int i = 0; i < Script_Count(); ++i)
    {
        const CScript* s = Script_Get(i);
        // Scripts whose code is not in the list are left out, so the count can be lower than
        // Script_Count().
        if (!s || list.IndexOf(s->code) == 0xffffffffu) continue;
        WriteCodeRef(w, list, s->code);
        w.String(s->name);
        ++count;
    }
    w.Patch(at, count);
}

void WriteNames(CDebugWriter& w)
{
    w.U32(uint32_t(BuiltinTable.count));
    for (int i = 0; i < BuiltinTable.count; ++i)
        w.String(BuiltinTable.items[i].name);
    // Only the rows before the first one without a name are sent, so the count must be found
    // before it is written.
    int named = 0;
    while (named < BuiltinVariableTable.count && BuiltinVariableTable.rows[named].name)
        ++named;
    w.U32(uint32_t(named));
    for (int i = 0; i < named; ++i)
        w.String(BuiltinVariableTable.rows[i].name);
    const int users = Code_Variable_Count();
    w.U32(uint32_t(users));
    for (int i = 0; i < users; ++i)
    {
        const char* name = Code_Variable_GetName(FIRST_USER_VARIABLE_ID + i);
        // The id sent is the one the name resolves to, which need not be FIRST_USER_VARIABLE_ID +
        // i.
        w.U32(uint32_t(Code_Variable_Resolve(name)));
        w.String(name);
    }
    // The string table is named by a handle of its own, never by where it lies.
    w.U64(0);
    const int strings = CodeStrings_Count();
    w.U32(uint32_t(strings));
    for (int i = 0; i < strings; ++i)
    {
        const char* text = CodeStrings_Get(i);
        // An empty string goes out as null does, but keeps its entry, because strings are known by
        // their position.
        w.String(text && *text ? text : nullptr);
    }
}

void WriteRoomCode(CDebugWriter& w, const CodeList& list)
{
    uint32_t named = 0; // instance creation codes written so far, over all rooms
    w.U32(uint32_t(Room_Count()));
    for (int i = 0; i < Room_Count(); ++i)
    {
        const CRoom* room = Room_GetTemplate(i);
        // A room number without a template still gets an entry, with a null name and no codes, so
        // that an entry's position is the room number.
        w.String(room ? room->name : nullptr);
        // A room without listed code gets one word here, not the 12 bytes of WriteCodeRef; a
        // reader must test for 0xffffffff before it expects an id.
        if (room && list.IndexOf(room->creationCode) != 0xffffffffu)
            WriteCodeRef(w, list, room->creationCode);
        else
            w.U32(0xffffffffu);
        const size_t at = w.Placeholder();
        uint32_t count = 0;
        ForEachInstanceCode(room,
                            [&](const CCode* code, const RoomInstanceEntry& e)
                            {
                                // Returning before the name is taken keeps named in step with the
                                // codes written. It is not reset per room: after a room with two
                                // codes, the next room starts at 2.
                                if (list.IndexOf(code) == 0xffffffffu) return;
                                WriteCodeRef(w, list, code);
                                w.String(Debug_InstanceCodeName ? Debug_InstanceCodeName(named) : nullptr);
                                ++named;
                                w.U32(uint32_t(e.object));
                                ++count;
                            });
        w.Patch(at, count);
    }
}

void WriteTimelines(CDebugWriter& w, const CodeList& list)
{
    w.U32(uint32_t(TimeLine_Count()));
    for (int i = 0; i < TimeLine_Count(); ++i)
    {
        const CTimeLine* t = TimeLine_Get(i);
        w.String(t ? t->name.c_str() : nullptr);
        const size_t at = w.Placeholder();
        uint32_t count = 0;
        if (t)
            for (const TimeLineMoment& m : t->moments)
            {
                // Moments without code are sent too, with 0xffffffff and 0 as their reference.
                w.U32(uint32_t(m.time));
                WriteCodeRef(w, list, EventCode(m.event));
                ++count;
            }
        w.Patch(at, count);
    }
}

} // namespace

// While this is null, WriteRoomCode writes null names for instance codes.
const char* (*Debug_InstanceCodeName)(uint32_t k) = nullptr;

namespace
{
// Packs the first letter into the highest byte, so "CODE" becomes 0x434F4445. The array type
// accepts just four-letter literals, and the casts to uint8_t stop a negative char from spreading
// into the other bytes.
void Tag(CDebugWriter& w, const char (&name)[5])
{
    w.U32(uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 |
          uint32_t(uint8_t(name[2])) << 8 | uint32_t(uint8_t(name[3])));
}
} // namespace

// Expects an empty writer: the length is patched at byte 4 from the writer's beginning, and covers
// the header as well.
void Debug_WriteGameStructure(CDebugWriter& w)
{
    const CodeList list = CollectCode();
    w.U32(0xbe11c0de);
    w.Placeholder();
    w.U32(2);
    Tag(w, "VER_");
    w.U32(STRUCTURE_VERSION);
    w.U32(PLATFORM_ID);
    Tag(w, "CODE");
    WriteCode(w, list);
    Tag(w, "OBJ_");
    WriteObjects(w, list);
    Tag(w, "SCRT");
    WriteScripts(w, list);
    Tag(w, "FUNC");
    WriteNames(w);
    Tag(w, "CCOD");
    WriteRoomCode(w, list);
    Tag(w, "TMLN");
    WriteTimelines(w, list);
    w.Patch(4, uint32_t(w.Size()));
    DebugConsole->Output("Debug_SendGameStructure: packet size %d\n", int(w.Size()));
}
