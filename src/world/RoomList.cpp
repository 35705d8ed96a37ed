// The room templates by index, their names and the room order; the instance
// and tile id counters; preparation of room and instance creation code.
#include "world/Room.h"

#include "base/Console.h"
#include "base/NeverDestroyed.h"
#include "base/ResourceTable.h"
#include "data/package/GameImage.h"
#include "data/package/OffsetList.h"
#include "runtime/Code.h"
#include "runtime/RuntimeError.h"
#include "world/RoomDraw.h"

#include <cstdio>

namespace
{
NeverDestroyed<CResourceTable<CRoom>> Rooms;
bool RoomsHaveByteCode = false;

// The name a room made at run time gets: its index.
int AddRoom(CRoom* room)
{
    char name[32];
    std::snprintf(name, sizeof name, "__newroom%d", Room_Count());
    return Rooms->Add(room, name);
}
} // namespace

void Room_Init()
{
    Rooms->Clear();
    RoomOrder.clear();
    RoomDraw_ResetSettings();
}

namespace
{
// Creation codes of templates that room_assign replaced: duplicates and runtime
// rooms made from such a template still run them, so they live as long as the
// templates do.
std::vector<CCode*> ReplacedCreationCodes;

void FreeTemplates()
{
    Rooms->Clear();
    for (CCode* code : ReplacedCreationCodes)
        delete code;
    ReplacedCreationCodes.clear();
}
} // namespace

void Room_ClearTemplates()
{
    FreeTemplates();
    RoomOrder.clear();
}

bool Room_LoadChunk(const uint8_t* data, uint32_t size, const CImageView& img)
{
    return OffsetList_Walk(
        img, img.OffsetOf(data), size, {.listDamage = "ROOM chunk is malformed\n", .discard = FreeTemplates},
        [&](uint32_t count)
        {
            // The room order came with the header; only the templates are replaced.
            FreeTemplates();
            RoomsHaveByteCode = img.codePresent;
            // Without byte code the creation-code table takes instance code as text
            // offsets of the image; it needs the image for that.
            if (!img.codePresent && !Code_ChunkPresent()) Code_SetChunk(img.base, img.size, nullptr, 0);
            Rooms->Reset(static_cast<int>(count));
        },
        [&](uint32_t i, uint32_t entry) -> const char*
        {
            uint32_t nameAt = 0;
            auto* room = new CRoom();
            // Filed before it loads: a room that fails is freed with the rest.
            Rooms->Set(static_cast<int>(i), room, nullptr);
            if (!img.U32(entry, nameAt) || !room->LoadFromChunk(img, entry))
                return "ROOM entry %u is malformed\n";
            Rooms->Rename(static_cast<int>(i), img.Text(nameAt));
            return nullptr;
        });
}

int Room_Count()
{
    return Rooms->Count();
}

bool Room_Exists(int index)
{
    return Rooms->Exists(index);
}

CRoom* Room_GetTemplate(int index)
{
    return Rooms->Get(index);
}

const char* Room_GetName(int index)
{
    if (!Room_Exists(index)) return "<undefined>";
    const char* n = Rooms->Name(index);
    return n ? n : "";
}

int Room_Find(const char* name)
{
    return Rooms->Find(name);
}

int Room_First()
{
    return RoomOrder.empty() ? -1 : RoomOrder.front();
}
int Room_Last()
{
    return RoomOrder.empty() ? -1 : RoomOrder.back();
}

int Room_Previous(int room)
{
    for (size_t i = 1; i < RoomOrder.size(); ++i)
        if (RoomOrder[i] == room) return RoomOrder[i - 1];
    return -1;
}

int Room_Next(int room)
{
    for (size_t i = 0; i + 1 < RoomOrder.size(); ++i)
        if (RoomOrder[i] == room) return RoomOrder[i + 1];
    return -1;
}

int Room_GetLastInstanceId()
{
    return LastInstanceId;
}
void Room_SetLastInstanceId(int id)
{
    LastInstanceId = id;
}
int Room_GetLastTileId()
{
    return LastTileId;
}
void Room_SetLastTileId(int id)
{
    LastTileId = id;
}

int Room_Add()
{
    auto* room = new CRoom();
    room->MakeEmptyRecord();
    return AddRoom(room);
}

int Room_Duplicate(int index)
{
    CRoom* src = Room_GetTemplate(index);
    if (!src) return -1;
    auto* room = new CRoom();
    room->ownsRecord = true;
    room->CopyFrom(src, false);
    return AddRoom(room);
}

bool Room_Assign(int dest, int src)
{
    CRoom* from = Room_GetTemplate(src);
    if (!from || !Room_Exists(dest)) return false;
    // The copy carries the source's fields, slots and record, not live
    // instances: those are made from the record when the room is entered.
    auto* room = new CRoom();
    room->ownsRecord = true;
    room->CopyFrom(from, false);
    CRoom* replaced = Rooms->Get(dest);
    if (replaced->ownsCreationCode)
    {
        ReplacedCreationCodes.push_back(replaced->creationCode);
        replaced->ownsCreationCode = false;
    }
    return Rooms->Replace(dest, room);
}

bool Room_Prepare()
{
    if (RoomsHaveByteCode) return true;
    bool ok = true;
    char name[1100];
    for (int i = 0; i < Room_Count(); ++i)
    {
        CRoom* room = Rooms->Get(i);
        if (!room) continue;
        const char* roomName = Room_GetName(i);
        if (room->creationCodeText && *room->creationCodeText && room->creationCode)
        {
            std::snprintf(name, sizeof name, "Room.%s", roomName);
            if (!room->creationCode->Compile(name))
            {
                std::snprintf(name, sizeof name, "COMPILATION ERROR in room script\n%.1023s",
                              (CodeErrorText ? CodeErrorText : ""));
                ShowError(name, false);
                return false;
            }
        }
        if (!room->record) continue;
        int entryIndex = 0;
        for (const RoomInstanceEntry& e : room->record->instances)
        {
            CCode* code = e.hasCode ? Code_Get(e.codeSlot) : nullptr;
            if (code)
            {
                std::snprintf(name, sizeof name, "Instance.%s.%d", roomName, entryIndex);
                if (!code->Compile(name))
                {
                    std::snprintf(name, sizeof name, "COMPILATION ERROR in room script\n%.1023s",
                                  (CodeErrorText ? CodeErrorText : ""));
                    ShowError(name, false);
                    // Every failure fails preparation, not only the last one.
                    ok = false;
                    break;
                }
            }
            ++entryIndex;
        }
    }
    return ok;
}

bool Room_LoadChunk(uint32_t offset, uint32_t size)
{
    return GameData_ReadChunk(offset, size, Room_LoadChunk);
}
