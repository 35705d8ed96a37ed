// The ds_* built-ins. Every body reads and checks its arguments, calls the container
// and puts the result; the result arrives preset to the real 0.

#include "data/AsyncEvent.h"
#include "data/codec/SecureMap.h"
#include "data/ds/DsCommon.h"
#include "data/ds/DsGrid.h"
#include "data/ds/DsList.h"
#include "data/ds/DsMap.h"
#include "data/ds/DsPriority.h"
#include "data/ds/DsQueue.h"
#include "data/ds/DsStack.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"

#include <climits>
#include <cmath>
#include <iterator>
#include <cstdarg>
#include <string>

namespace
{

// The one text for an id that names no container, whatever the kind. F_DsListAdd and F_DsStackPush
// also report it when they are called with fewer than two arguments.
const char kNoSuchDs[] = "Data structure with index does not exist.";

// Goes through a "%s" format, so the message itself is never read as a format string. Callers
// return or skip their work afterwards and leave the result as it stood.
void ReportNoSuchDs()
{
    ReportRuntimeError("%s", kNoSuchDs);
}

// Null means the report has already been made, so a caller must not report again; it only has to
// stop. Its result then keeps the preset real 0 unless it wrote something earlier, as
// F_DsMapSetPre does.
template <typename T> T* Lookup(DsIndexTable<T>& table, int id)
{
    T* ds = table.Get(id);
    if (!ds) ReportNoSuchDs();
    return ds;
}

// Reads the id with Arg_GetRoundInt32. F_DsListFindIndex and F_DsGridSort read theirs with
// Arg_GetInt32 instead and call Lookup directly, so they must not be folded into this helper
// without thought for fractional ids.
template <typename T> T* LookupArg(DsIndexTable<T>& table, const VMValue* args, int i)
{
    return Lookup(table, Arg_GetRoundInt32(args, i));
}

void SetReal(VMValue* result, double r)
{
    DsValue_SetReal(result, r);
}
// Truth values reach scripts as the reals 1 and 0, so a false answer looks the same as the preset
// result.
void SetBool(VMValue* result, bool b)
{
    DsValue_SetReal(result, b ? 1.0 : 0.0);
}
// The release comes first, while kind still describes what result holds; changing kind before it
// would lose track of a held string or other resource.
void SetUndefined(VMValue* result)
{
    VMValue_Free(result);
    result->kind = VALUE_UNDEFINED;
}
// Only a pointer to the characters is handed on, without the length, so text should hold no zero
// byte. The hexadecimal forms consist of digits and letters and meet this.
void SetText(VMValue* result, const std::string& text)
{
    DsValue_SetString(result, text.c_str());
}
// v must not be result itself, since result is released before v is copied. When v points into a
// container, the copy has to be made before that container changes.
void SetCopy(VMValue* result, const VMValue* v)
{
    VMValue_Free(result);
    VMValue_Copy(result, v);
}
// Like SetCopy, but through DsCopyStripped. Used for map keys and for map and list values:
// MarkedValue and ListMark put ownership marks on such entries, and a script's copy must not carry
// them.
void SetStripped(VMValue* result, const VMValue* v)
{
    VMValue_Free(result);
    DsCopyStripped(result, v);
}
// Maps and lists answer a missing entry with undefined, which a script can tell from a stored 0.
// An id that names no container never gets here and leaves the real 0.
void SetStrippedOrUndefined(VMValue* result, const VMValue* v)
{
    if (v)
        SetStripped(result, v);
    else
        SetUndefined(result);
}
// Stacks and queues answer a null pointer with the real 0, so a script cannot tell that from a
// stored 0 without asking for the size first.
void SetCopyOrZero(VMValue* result, const VMValue* v)
{
    if (v)
        SetCopy(result, v);
    else
        SetReal(result, 0);
}

// The legacy text flag: exactly three arguments and the third, as an integer, above 0.
bool LegacyFlag(int argc, const VMValue* args)
{
    // The count is tested first, so args[2] is not read when only two arguments came. Three
    // arguments with a third of 1 give true; a third of 0, or two or four arguments, give false.
    return argc == 3 && Arg_GetInt32(args, 2) > 0;
}

// ---- what every kind shares ----

// A kind's id table, how ds_*_destroy ends one of its containers, and (for the kinds that
// make one from nothing) its creation. A map or a list id within the handed-out range is
// destroyed without a report even when its slot is already empty; the other kinds report an
// empty slot like any other id that names no container.
struct DsMapKind
{
    static DsIndexTable<CDS_Map>& Table() { return DsMapTable; }
    // Picks the branch in F_DsDestroy: with true, the answer of DestroyId alone decides whether a
    // report is made and Lookup is not called.
    static constexpr bool quietOnEmptySlot = true;
    // There is no Create here because a map needs a bucket count; F_DsMapCreate makes maps, and
    // F_DsCreate does not compile for this kind.
    static bool DestroyId(int id) { return DsMap_DestroyId(id); }
};
struct DsListKind
{
    static DsIndexTable<CDS_List>& Table() { return DsListTable; }
    static constexpr bool quietOnEmptySlot = true;
    // A false answer makes F_DsDestroy report the id, so it has to be kept for ids that deserve a
    // report.
    static bool DestroyId(int id) { return DsList_DestroyId(id); }
    static int Create() { return DsList_Create(); }
};
struct DsStackKind
{
    static DsIndexTable<CDS_Stack>& Table() { return DsStackTable; }
    static constexpr bool quietOnEmptySlot = false;
    static bool DestroyId(int id)
    {
        // Take gives the pointer out of the table and the delete ends the container. F_DsDestroy
        // has already found the id through Lookup, so a container is there to take.
        delete DsStackTable.Take(id);
        // F_DsDestroy does not look at this answer for the kinds that are not quiet; it is here so
        // that every kind has the same DestroyId signature.
        return true;
    }
    static int Create() { return DsStack_Create(); }
};
struct DsQueueKind
{
    static DsIndexTable<CDS_Queue>& Table() { return DsQueueTable; }
    static constexpr bool quietOnEmptySlot = false;
    static bool DestroyId(int id)
    {
        delete DsQueueTable.Take(id);
        return true;
    }
    static int Create() { return DsQueue_Create(); }
};
struct DsPriorityKind
{
    static DsIndexTable<CDS_Priority>& Table() { return DsPriorityTable; }
    static constexpr bool quietOnEmptySlot = false;
    static bool DestroyId(int id)
    {
        delete DsPriorityTable.Take(id);
        return true;
    }
    static int Create() { return DsPriority_Create(); }
};
// No Create here either, since a grid needs a width and a height; see F_DsGridCreate. Clearing is
// separate as well, because a grid is cleared to a given value.
struct DsGridKind
{
    static DsIndexTable<CDS_Grid>& Table() { return DsGridTable; }
    static constexpr bool quietOnEmptySlot = false;
    static bool DestroyId(int id) { return DsGrid_DestroyId(id); }
};

// The shared bodies below reach a container through this. The return type follows from the kind's
// table, so one template body serves containers of unrelated classes as long as they offer the
// method it calls.
template <typename Kind> auto* KindArg(const VMValue* args, int i)
{
    return LookupArg(Kind::Table(), args, i);
}

// The id goes back to the script as a real; later calls turn it into an integer again with
// Arg_GetRoundInt32.
template <typename Kind> void F_DsCreate(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    SetReal(result, Kind::Create());
}

// Nothing is put in the result, so a script learns of a bad id only through the report. Afterwards
// the id no longer names this container, and any copy of the number a script kept is stale.
template <typename Kind> void F_DsDestroy(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const int id = Arg_GetRoundInt32(args, 0);
    // Decided at compile time for each kind. Quiet kinds go straight to DestroyId, because a
    // Lookup here would report an id whose slot is merely empty. The others need that Lookup, as
    // their DestroyId does not signal a bad id.
    if constexpr (Kind::quietOnEmptySlot)
    {
        if (!Kind::DestroyId(id)) ReportNoSuchDs();
    }
    else if (Lookup(Kind::Table(), id))
        Kind::DestroyId(id);
}

// Registered for every kind but the grid, whose Clear takes a fill value.
template <typename Kind> void F_DsClear(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (auto* ds = KindArg<Kind>(args, 0)) ds->Clear();
}

// Argument 0 is the destination and argument 1 the source. A bad destination ends the call before
// the source is looked up, so two bad ids give one report. The same id twice passes one object as
// both sides, which Copy has to cope with.
template <typename Kind> void F_DsCopy(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    auto* dst = KindArg<Kind>(args, 0);
    if (!dst) return;
    if (auto* src = KindArg<Kind>(args, 1)) dst->Copy(src);
}

// A bad id leaves the real 0, the same number as an empty container gives; the report is what
// tells them apart.
template <typename Kind> void F_DsSize(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (auto* ds = KindArg<Kind>(args, 0)) SetReal(result, ds->Size());
}

// A bad id leaves 0, which reads as "not empty". A loop that runs until this gives 1 therefore
// does not end on an id that names nothing.
template <typename Kind> void F_DsEmpty(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (auto* ds = KindArg<Kind>(args, 0)) SetBool(result, ds->Size() == 0);
}

// Serves all six kinds; what the text looks like is up to WriteText. For a bad id the result
// remains the real 0, not an empty string.
template <typename Kind> void F_DsWrite(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (auto* ds = KindArg<Kind>(args, 0))
    {
        std::string text;
        ds->WriteText(&text);
        SetText(result, text);
    }
}

// The stack, queue, priority and grid readers hand on a null text (a wrong kind is reported)
// as it is; the list and map readers have their own rules below.
template <typename Kind> void F_DsRead(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    // Nothing is put in the result, so the script cannot learn from this call whether the text was
    // accepted; a refused text shows only in the container being unchanged.
    if (auto* ds = KindArg<Kind>(args, 0)) ds->ReadText(Arg_GetString(args, 1), LegacyFlag(argc, args));
}

// ---- shared ----

void F_DsSetPrecision(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    DsSetPrecision(Arg_GetReal(args, 0));
}

void F_DsExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // This is a question and not a use, so an id that names nothing answers 0 without a report,
    // and a kind number outside 1 to 6 does the same.
    const int id = Arg_GetRoundInt32(args, 0);
    bool valid = false;
    // These kind numbers belong to scripts and do not follow the text headers: 5 is the grid and 6
    // the priority queue here, while DS_TEXT_PRIORITY is 501 and DS_TEXT_GRID is 601.
    switch (Arg_GetInt32(args, 1))
    {
    case 1:
        valid = DsMapTable.IsValid(id);
        break;
    case 2:
        valid = DsListTable.IsValid(id);
        break;
    case 3:
        valid = DsStackTable.IsValid(id);
        break;
    case 4:
        valid = DsQueueTable.IsValid(id);
        break;
    case 5:
        valid = DsGridTable.IsValid(id);
        break;
    case 6:
        valid = DsPriorityTable.IsValid(id);
        break;
    default:
        break;
    }
    SetBool(result, valid);
}

// ---- ds_map ----

void F_DsMapCreate(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    int buckets = CDS_Map::DEFAULT_BUCKETS;
    // A plain call passes nothing and gets the default count. The argument is read only when it is
    // present, since args has no element 0 otherwise.
    if (argc >= 1)
    {
        buckets = Arg_GetInt32(args, 0);
        // Both ends are allowed: 1 and MAX_BUCKETS pass, while 0 and MAX_BUCKETS + 1 are refused
        // before any map is made.
        if (buckets < 1 || buckets > CDS_Map::MAX_BUCKETS)
        {
            ReportRuntimeError("ds_map_create: bucket count %d is not between 1 and %d", buckets,
                               CDS_Map::MAX_BUCKETS);
            // Overrides the preset 0, which could pass for an id: the engine entry points further
            // down turn away only ids below 0.
            SetReal(result, -1);
            return;
        }
    }
    SetReal(result, DsMap_Create(buckets));
}

// The answer is what Add returns. A 0 can mean that Add refused or that the map id was bad, and
// only the second comes with a report from here.
void F_DsMapAdd(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_Map* map = LookupArg(DsMapTable, args, 0)) SetBool(result, map->Add(&args[1], &args[2]));
}

void F_DsMapSet(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_Map* map = LookupArg(DsMapTable, args, 0)) map->Set(&args[1], &args[2]);
}

void F_DsMapSetPre(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Done before the map is looked up, so the script gets the given value back even when the id
    // is bad. F_DsListSetPre does it the other way round and leaves 0 for a bad id.
    SetCopy(result, &args[2]);
    if (CDS_Map* map = LookupArg(DsMapTable, args, 0)) map->Set(&args[1], &args[2]);
}

void F_DsMapSetPost(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_Map* map = LookupArg(DsMapTable, args, 0))
    {
        // Set receives result as the place for the old value, so what result held is released
        // first.
        VMValue_Free(result);
        map->Set(&args[1], &args[2], result);
        // Clearing the bits leaves the script a plain number. With a mark still on it, the value
        // could be taken for the owner of a container again once it was stored elsewhere.
        result->kind &= ~DS_MARK_BITS; // the old value may have owned a nested container
    }
}

// The value of the _list and _map variants: a real naming a valid container, stored
// with its mark. false (reported) otherwise.
bool MarkedValue(const VMValue* arg, bool isMap, VMValue* out)
{
    const bool isReal = VMValue_Kind(arg) == VALUE_REAL;
    // The -1 is a filler for values that are not reals; isReal is tested first below, so it is
    // never looked up.
    const int id = isReal ? Real_ToInt32(arg->real) : -1;
    // Each kind numbers its containers in its own table, so the id has to be looked up in the
    // table that matches the mark. The number 3 may name a map, a list, both or neither.
    const bool valid = isReal && (isMap ? DsMapTable.IsValid(id) : DsListTable.IsValid(id));
    if (!valid)
    {
        ReportRuntimeError("%s", isMap ? "Invalid map index for value" : "Invalid list index for value");
        return false;
    }
    VMValue_SetReal(out, arg->real);
    // The whole kind is written, not just the mark added, so out ends as a real with exactly one
    // mark. A marked entry owns the container it names, which is why only an id found valid above
    // may get here.
    out->kind = VALUE_REAL | (isMap ? VALUE_FLAG_MAP : VALUE_FLAG_LIST);
    return true;
}

// A bad map id stops the test before MarkedValue runs, so a call gives at most one report from
// these two steps. In either failure the result keeps its 0 and the map is untouched.
void MapAddMarked(VMValue* result, VMValue* args, bool isMap)
{
    CDS_Map* map = LookupArg(DsMapTable, args, 0);
    // Needs no release at the end, since MarkedValue puts nothing but a real and a mark in it.
    VMValue marked{};
    if (map && MarkedValue(&args[2], isMap, &marked)) SetBool(result, map->Add(&args[1], &marked));
}

// The same steps as MapAddMarked, with the map's Replace in place of Add. Keep the two in step
// when the rule for marked values changes.
void MapReplaceMarked(VMValue* result, VMValue* args, bool isMap)
{
    CDS_Map* map = LookupArg(DsMapTable, args, 0);
    VMValue marked{};
    if (map && MarkedValue(&args[2], isMap, &marked)) SetBool(result, map->Replace(&args[1], &marked));
}

// The bool passed on picks both the table that the value's id is looked up in and the mark that is
// stored.
void F_DsMapAddList(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    MapAddMarked(result, args, false);
}
void F_DsMapAddMap(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    MapAddMarked(result, args, true);
}

void F_DsMapReplace(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_Map* map = LookupArg(DsMapTable, args, 0)) SetBool(result, map->Replace(&args[1], &args[2]));
}

void F_DsMapReplaceList(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    MapReplaceMarked(result, args, false);
}
void F_DsMapReplaceMap(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    MapReplaceMarked(result, args, true);
}

void F_DsMapDelete(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_Map* map = LookupArg(DsMapTable, args, 0)) map->Delete(&args[1]);
}

// Asks for the entry and not for its value, so a key stored with the value undefined still counts
// as present.
void F_DsMapExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_Map* map = LookupArg(DsMapTable, args, 0)) SetBool(result, map->Find(&args[1]) != nullptr);
}

// A missing key and a key that holds undefined give the same answer; ds_map_exists separates them.
// A bad map id gives the real 0 instead.
void F_DsMapFindValue(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_Map* map = LookupArg(DsMapTable, args, 0))
    {
        const DsMapEntry* entry = map->Find(&args[1]);
        SetStrippedOrUndefined(result, entry ? &entry->value : nullptr);
    }
}

// Shared end of the four key walks. A script starts at the first or last key and passes each key
// it gets back in for the next one; undefined marks the end. No position is kept here between
// calls.
void SetKeyResult(VMValue* result, const DsMapEntry* entry)
{
    SetStrippedOrUndefined(result, entry ? &entry->key : nullptr);
}

void F_DsMapFindPrevious(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_Map* map = LookupArg(DsMapTable, args, 0)) SetKeyResult(result, map->FindPrevious(&args[1]));
}

void F_DsMapFindNext(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_Map* map = LookupArg(DsMapTable, args, 0)) SetKeyResult(result, map->FindNext(&args[1]));
}

void F_DsMapFindFirst(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_Map* map = LookupArg(DsMapTable, args, 0)) SetKeyResult(result, map->FindFirst());
}

void F_DsMapFindLast(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_Map* map = LookupArg(DsMapTable, args, 0)) SetKeyResult(result, map->FindLast());
}

void F_DsMapRead(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    CDS_Map* map = LookupArg(DsMapTable, args, 0);
    if (!map) return;
    // The pointer goes to ReadText as it is, even when null, while F_DsListRead leaves the list
    // alone in that case. No legacy flag is handed on, as the map text is a form of its own.
    const char* text = Arg_GetString(args, 1);
    if (argc >= 3) (void)Arg_GetInt32(args, 2); // accepted for symmetry with the other readers
    map->ReadText(text);
}

// The file is bound to the machine through the identifier the platform layer installs
// (SecureMap_SetMachineIdSource); the result is 0 whatever happens.
void F_DsMapSecureSave(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    const int id = Arg_GetRoundInt32(args, 0);
    // Checked here with IsValid because SecureMap_Save takes the id and not the map pointer, so
    // there is no Lookup to make the report.
    if (!DsMapTable.IsValid(id))
    {
        ReportNoSuchDs();
        return;
    }
    const char* name = Arg_ReadText(args, 1);
    if (name) SecureMap_Save(id, name);
}

void F_DsMapSecureLoad(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Without a readable name nothing is loaded and the script gets -1. Otherwise the result is
    // the number SecureMap_Load returns, passed on unchanged.
    const char* name = Arg_ReadText(args, 0);
    SetReal(result, name ? SecureMap_Load(name) : -1);
}

// ---- ds_list ----

void F_DsListAdd(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    // Registered with the count -1, so the number of arguments has to be tested here. A call with
    // only an id, or with nothing, gets the common report although no id was looked up.
    if (argc < 2)
    {
        ReportNoSuchDs();
        return;
    }
    // The list is looked up once, then every argument after the id is added in order: with argc 4
    // the loop adds args[1], args[2] and args[3].
    if (CDS_List* list = LookupArg(DsListTable, args, 0))
        for (int i = 1; i < argc; ++i)
            list->Add(&args[i]);
}

void F_DsListInsert(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_List* list = LookupArg(DsListTable, args, 0)) list->Insert(Arg_GetRoundInt32(args, 1), &args[2]);
}

void F_DsListReplace(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_List* list = LookupArg(DsListTable, args, 0)) list->Replace(Arg_GetRoundInt32(args, 1), &args[2]);
}

void F_DsListDelete(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_List* list = LookupArg(DsListTable, args, 0)) list->Delete(Arg_GetRoundInt32(args, 1));
}

void F_DsListFindIndex(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // The number for a value that is not in the list comes from FindIndex itself; a bad list id
    // gives 0, which is also what a match at the first position would give.
    if (CDS_List* list = Lookup(DsListTable, Arg_GetInt32(args, 0)))
        SetReal(result, list->FindIndex(&args[1]));
}

// GetItem gives null for a position it has no item for, and the script then gets undefined rather
// than 0.
void F_DsListFindValue(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_List* list = LookupArg(DsListTable, args, 0))
        SetStrippedOrUndefined(result, list->GetItem(Arg_GetRoundInt32(args, 1)));
}

// Changes the item inside the list through the pointer from GetItem, so the mark stays with the
// entry. The result is a stripped copy of the same item, or undefined when there is no item at
// that position.
void ListMark(VMValue* result, VMValue* args, uint32_t mark)
{
    CDS_List* list = LookupArg(DsListTable, args, 0);
    if (!list) return;
    VMValue* item = list->GetItem(Arg_GetRoundInt32(args, 1));
    // Only adds a bit, so the kind and the number stay as they were. Values that came in through a
    // text have no marks, and this is how a script puts them back.
    if (item) item->kind |= mark;
    SetStrippedOrUndefined(result, item);
}

void F_DsListMarkAsList(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    ListMark(result, args, VALUE_FLAG_LIST);
}

void F_DsListMarkAsMap(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    ListMark(result, args, VALUE_FLAG_MAP);
}

void F_DsListSort(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // From 0.5 upwards Sort gets true: 1 and 0.5 do, 0.4 and 0 do not. F_DsGridSort puts exactly
    // 0.5 on the other side.
    if (CDS_List* list = LookupArg(DsListTable, args, 0)) list->Sort(Arg_GetReal(args, 1) >= 0.5);
}

void F_DsListShuffle(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_List* list = LookupArg(DsListTable, args, 0)) list->Shuffle();
}

void F_DsListRead(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    CDS_List* list = LookupArg(DsListTable, args, 0);
    if (!list) return;
    const char* text = Arg_GetString(args, 1);
    // A null text is dropped here, so the list keeps its items and ReadText never sees a null
    // pointer.
    if (text) list->ReadText(text, LegacyFlag(argc, args));
}

void F_DsListSet(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_List* list = LookupArg(DsListTable, args, 0)) list->Set(Arg_GetRoundInt32(args, 1), &args[2]);
}

void F_DsListSetPre(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_List* list = LookupArg(DsListTable, args, 0))
    {
        list->Set(Arg_GetRoundInt32(args, 1), &args[2]);
        // Copies the argument and not the stored item, so the script gets its value back even when
        // Set refuses the position. A bad list id leaves 0.
        SetCopy(result, &args[2]);
    }
}

void F_DsListSetPost(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_List* list = LookupArg(DsListTable, args, 0))
    {
        // A local takes the old value because it may carry a mark, and SetStripped can then make
        // an unmarked copy. It starts zeroed so that it is valid to copy when Set writes nothing.
        VMValue old{};
        list->Set(Arg_GetRoundInt32(args, 1), &args[2], &old);
        SetStripped(result, &old); // stays the real 0 for a refused position
        // The result has its own copy by now, so the local's value has to be released here or a
        // string in it would leak.
        VMValue_Free(&old);
    }
}

// ---- ds_stack ----

void F_DsStackPush(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (argc < 2)
    {
        ReportNoSuchDs();
        return;
    }
    // Values are pushed from left to right, so the last argument is pushed last.
    if (CDS_Stack* stack = LookupArg(DsStackTable, args, 0))
        for (int i = 1; i < argc; ++i)
            stack->Push(&args[i]);
}

void F_DsStackPop(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Pop hands back a pointer and not a value. SetCopyOrZero copies it at once, before another
    // push or pop can reuse that place.
    if (CDS_Stack* stack = LookupArg(DsStackTable, args, 0)) SetCopyOrZero(result, stack->Pop());
}

void F_DsStackTop(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_Stack* stack = LookupArg(DsStackTable, args, 0)) SetCopyOrZero(result, stack->Top());
}

// ---- ds_queue ----

void F_DsQueueEnqueue(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    // Too few arguments end the call without a report, where the list and stack versions make one.
    if (argc < 2) return;
    if (CDS_Queue* queue = LookupArg(DsQueueTable, args, 0))
        for (int i = 1; i < argc; ++i)
            queue->Enqueue(&args[i]);
}

void F_DsQueueDequeue(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // DequeueDsValue calls this built-in too and relies on a null from Dequeue leaving a real 0.
    if (CDS_Queue* queue = LookupArg(DsQueueTable, args, 0)) SetCopyOrZero(result, queue->Dequeue());
}

void F_DsQueueHead(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_Queue* queue = LookupArg(DsQueueTable, args, 0)) SetCopyOrZero(result, queue->Head());
}

void F_DsQueueTail(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_Queue* queue = LookupArg(DsQueueTable, args, 0)) SetCopyOrZero(result, queue->Tail());
}

// ---- ds_priority ----

void F_DsPriorityAdd(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // args[1] is the value and args[2] its priority; the calls that take one argument besides the
    // id look things up by value.
    if (CDS_Priority* pq = LookupArg(DsPriorityTable, args, 0)) pq->Add(&args[1], &args[2]);
}

void F_DsPriorityChangePriority(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_Priority* pq = LookupArg(DsPriorityTable, args, 0)) pq->ChangePriority(&args[1], &args[2]);
}

// Priority queues answer a null pointer with undefined, where stacks and queues answer 0. The copy
// is a full one, without stripping marks.
void SetCopyOrUndefined(VMValue* result, const VMValue* v)
{
    if (v)
        SetCopy(result, v);
    else
        SetUndefined(result);
}

void F_DsPriorityFindPriority(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_Priority* pq = LookupArg(DsPriorityTable, args, 0))
        SetCopyOrUndefined(result, pq->FindPriority(&args[1]));
}

void F_DsPriorityDeleteValue(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_Priority* pq = LookupArg(DsPriorityTable, args, 0)) pq->DeleteValue(&args[1]);
}

void F_DsPriorityDeleteMin(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // DeleteMin writes into result itself, so what an empty queue gives is settled there.
    // F_DsPriorityFindMin instead gets a pointer, with null turned into undefined.
    if (CDS_Priority* pq = LookupArg(DsPriorityTable, args, 0)) pq->DeleteMin(result);
}

void F_DsPriorityFindMin(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_Priority* pq = LookupArg(DsPriorityTable, args, 0)) SetCopyOrUndefined(result, pq->FindMin());
}

void F_DsPriorityDeleteMax(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_Priority* pq = LookupArg(DsPriorityTable, args, 0)) pq->DeleteMax(result);
}

void F_DsPriorityFindMax(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_Priority* pq = LookupArg(DsPriorityTable, args, 0)) SetCopyOrUndefined(result, pq->FindMax());
}

// ---- ds_grid ----

void F_DsGridCreate(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Kept as doubles so that the range can be tested before the conversion; turning 3e9 into an
    // int would be undefined. In the default rounding mode halves go to the even number: 2.5
    // becomes 2 and 3.5 becomes 4.
    const double w = std::nearbyint(Arg_GetReal(args, 0)), h = std::nearbyint(Arg_GetReal(args, 1));
    // Written as a negated "all in range" so that NaN is refused: every comparison with NaN is
    // false, so the inner test fails. Turning it into "w < 0 or h < 0" tests would let NaN through
    // to the conversions. A size of 0 passes this part and is left to DsGrid_SizeIsValid.
    if (!(w >= 0 && h >= 0 && w <= INT32_MAX && h <= INT32_MAX) ||
        !DsGrid_SizeIsValid(int64_t(w), int64_t(h)))
    {
        ReportRuntimeError("ds_grid_create: a grid of %g x %g cells cannot be made", w, h);
        // As in F_DsMapCreate, -1 cannot be mistaken for the id of a grid, while the preset 0
        // could.
        SetReal(result, -1);
        return;
    }
    SetReal(result, DsGrid_Create(int(w), int(h)));
}

void F_DsGridResize(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    CDS_Grid* grid = LookupArg(DsGridTable, args, 0);
    if (!grid) return;
    const int w = Arg_GetRoundInt32(args, 1), h = Arg_GetRoundInt32(args, 2);
    // Catches negative sizes as well as 0, and comes before the general size check so that these
    // get the message of their own. The grid is not touched on either refusal.
    if (w <= 0 || h <= 0)
    {
        ReportRuntimeErrorAbort("Error: Can not resize a grid with a dimension of 0\n");
        return;
    }
    if (!DsGrid_SizeIsValid(w, h))
    {
        ReportRuntimeErrorAbort("Error: Can not resize a grid to %d x %d cells\n", w, h);
        return;
    }
    grid->Resize(w, h);
}

void F_DsGridWidth(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_Grid* grid = LookupArg(DsGridTable, args, 0)) SetReal(result, grid->Width());
}

void F_DsGridHeight(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_Grid* grid = LookupArg(DsGridTable, args, 0)) SetReal(result, grid->Height());
}

// Separate from F_DsClear because the cells are filled with args[1] and the size of the grid
// stays.
void F_DsGridClear(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_Grid* grid = LookupArg(DsGridTable, args, 0)) grid->Clear(&args[1]);
}

// The checked single-cell writer: result 0 = none, 1 = the value given, 2 = the old value.
void GridSetChecked(VMValue* result, VMValue* args, int answer)
{
    // The id is kept next to the pointer because CellOp wants it too.
    const int id = Arg_GetRoundInt32(args, 0);
    CDS_Grid* grid = Lookup(DsGridTable, id);
    if (!grid) return;
    const int x = Arg_GetRoundInt32(args, 1), y = Arg_GetRoundInt32(args, 2);
    // Outside the grid, CellOp is called only for its message. The function then returns with
    // result still 0, whichever answer was asked for.
    if (!grid->Contains(x, y))
    {
        grid->CellOp(id, DS_GRID_SET, x, y, &args[3]); // prints the out-of-bounds line
        return;
    }
    if (answer == 1)
        SetCopy(result, &args[3]);
    else if (answer == 2)
        SetCopy(result, grid->Cell(x, y));
    // Has to come last: for answer 2 the old value must be in result before the cell is
    // overwritten.
    grid->Set(x, y, &args[3]);
}

void F_DsGridSet(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    GridSetChecked(result, args, 0);
}
void F_DsGridSetPre(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    GridSetChecked(result, args, 1);
}
void F_DsGridSetPost(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    GridSetChecked(result, args, 2);
}

// Release-mode accessors: no argument-kind checks and no reports. They address the cell
// x + y * width directly, as scripts written for release mode expect (an x past the end of
// a row reaches the next row); only an address outside the block, or an argument that is
// not a number, reaches no cell, since a script number never addresses memory directly.
inline VMValue* FastCell(const VMValue* args)
{
    int32_t id, x, y;
    // All three arguments must convert before the grid is looked up; one that does not convert
    // ends in null, and the callers then do nothing.
    if (!Arg_TryRoundInt32(args, 0, &id) || !Arg_TryRoundInt32(args, 1, &x) ||
        !Arg_TryRoundInt32(args, 2, &y))
        return nullptr;
    const CDS_Grid* grid = DsGridTable.Get(id);
    if (!grid) return nullptr;
    // With a width of 10, x 12 and y 3 give 42, the cell at x 2 in row 4; x -1 and y 1 give 9, the
    // last cell of row 0. Computed in 64 bits because y times the width can pass the int range:
    // 100000 times 100000 is 10000000000.
    const int64_t index = int64_t(x) + int64_t(y) * grid->Width();
    // This range test is the only bound, so it must stay ahead of the narrowing to int: an index
    // below CellCount is a real cell of the block.
    return index >= 0 && index < grid->CellCount() ? grid->CellAt(int(index)) : nullptr;
}

void F_DsGridSetFast(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // An address that reaches no cell stores nothing and says nothing, where F_DsGridSet prints
    // the out-of-bounds line.
    if (VMValue* cell = FastCell(args)) DsStore(cell, &args[3]);
}

void F_DsGridGetFast(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // When there is no cell the result keeps its preset 0, the same answer F_DsGridGet gives
    // outside the grid.
    if (const VMValue* cell = FastCell(args)) SetCopy(result, cell);
}

// Add and multiply on one cell. There is no Contains test here because CellOp handles positions
// outside the grid itself, printing the line that GridSetChecked also relies on.
void GridCellOp(VMValue* args, int operation)
{
    const int id = Arg_GetRoundInt32(args, 0);
    if (CDS_Grid* grid = Lookup(DsGridTable, id))
        grid->CellOp(id, operation, Arg_GetRoundInt32(args, 1), Arg_GetRoundInt32(args, 2), &args[3]);
}

void F_DsGridAdd(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    GridCellOp(args, DS_GRID_ADD);
}
void F_DsGridMultiply(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    GridCellOp(args, DS_GRID_MULTIPLY);
}

// Arguments 1 to 4 are the two corners and args[5] is the operand. Corners are read with
// Arg_GetClampedInt32, not with the Arg_GetRoundInt32 of the single-cell calls.
void GridRegionOp(VMValue* args, int operation)
{
    if (CDS_Grid* grid = LookupArg(DsGridTable, args, 0))
        grid->RegionOp(operation, Arg_GetClampedInt32(args, 1), Arg_GetClampedInt32(args, 2),
                       Arg_GetClampedInt32(args, 3), Arg_GetClampedInt32(args, 4), &args[5]);
}

void F_DsGridSetRegion(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    GridRegionOp(args, DS_GRID_SET);
}
void F_DsGridAddRegion(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    GridRegionOp(args, DS_GRID_ADD);
}
void F_DsGridMultiplyRegion(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    GridRegionOp(args, DS_GRID_MULTIPLY);
}

// Centre and radius stay doubles, so a disk can be centred between cells; args[4] is the operand,
// one place earlier than for a region.
void GridDiskOp(VMValue* args, int operation)
{
    if (CDS_Grid* grid = LookupArg(DsGridTable, args, 0))
        grid->DiskOp(operation, Arg_GetReal(args, 1), Arg_GetReal(args, 2), Arg_GetReal(args, 3), &args[4]);
}

void F_DsGridSetDisk(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    GridDiskOp(args, DS_GRID_SET);
}
void F_DsGridAddDisk(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    GridDiskOp(args, DS_GRID_ADD);
}
void F_DsGridMultiplyDisk(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    GridDiskOp(args, DS_GRID_MULTIPLY);
}

// The destination is looked up first, and a bad one ends the call before the source is tried, so
// there is one report at most. Both ids may name the same grid, in which case GridRegionOp works
// with one object as source and destination.
void GridGridRegionOp(VMValue* args, int operation)
{
    CDS_Grid* dst = LookupArg(DsGridTable, args, 0);
    if (!dst) return;
    CDS_Grid* src = LookupArg(DsGridTable, args, 1);
    if (!src) return;
    dst->GridRegionOp(operation, src, Arg_GetClampedInt32(args, 2), Arg_GetClampedInt32(args, 3),
                      Arg_GetClampedInt32(args, 4), Arg_GetClampedInt32(args, 5),
                      Arg_GetClampedInt32(args, 6), Arg_GetClampedInt32(args, 7));
}

void F_DsGridSetGridRegion(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    GridGridRegionOp(args, DS_GRID_SET);
}
void F_DsGridAddGridRegion(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    GridGridRegionOp(args, DS_GRID_ADD);
}
void F_DsGridMultiplyGridRegion(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    GridGridRegionOp(args, DS_GRID_MULTIPLY);
}

void F_DsGridGet(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    CDS_Grid* grid = LookupArg(DsGridTable, args, 0);
    if (!grid) return;
    const int x = Arg_GetRoundInt32(args, 1), y = Arg_GetRoundInt32(args, 2);
    // Reading outside the grid is silent and leaves the real 0, although writing there prints a
    // line. A script cannot tell such a read from a cell that holds 0.
    if (grid->Contains(x, y)) SetCopy(result, grid->Cell(x, y));
}

// Lets one region body and one disk body serve all four statistics. The built-ins below need a
// function each, since a table row carries just a name, a function and a count.
enum GridStatistic
{
    STAT_SUM,
    STAT_MAX,
    STAT_MIN,
    STAT_MEAN
};

// Sum and mean come back as numbers and are stored here. Max and min get result itself and write
// it in the grid's code, so what they leave for a region without cells is decided there.
void GridRegionStatistic(VMValue* result, VMValue* args, GridStatistic stat)
{
    CDS_Grid* grid = LookupArg(DsGridTable, args, 0);
    if (!grid) return;
    const int x1 = Arg_GetClampedInt32(args, 1), y1 = Arg_GetClampedInt32(args, 2),
              x2 = Arg_GetClampedInt32(args, 3), y2 = Arg_GetClampedInt32(args, 4);
    switch (stat)
    {
    case STAT_SUM:
        SetReal(result, grid->RegionSum(x1, y1, x2, y2));
        break;
    case STAT_MEAN:
        SetReal(result, grid->RegionMean(x1, y1, x2, y2));
        break;
    case STAT_MAX:
        grid->RegionMax(result, x1, y1, x2, y2);
        break;
    case STAT_MIN:
        grid->RegionMin(result, x1, y1, x2, y2);
        break;
    }
}

// The disk twin of GridRegionStatistic, with centre and radius as doubles in place of the corners.
// A new statistic needs a case in both switches.
void GridDiskStatistic(VMValue* result, VMValue* args, GridStatistic stat)
{
    CDS_Grid* grid = LookupArg(DsGridTable, args, 0);
    if (!grid) return;
    const double xm = Arg_GetReal(args, 1), ym = Arg_GetReal(args, 2), r = Arg_GetReal(args, 3);
    switch (stat)
    {
    case STAT_SUM:
        SetReal(result, grid->DiskSum(xm, ym, r));
        break;
    case STAT_MEAN:
        SetReal(result, grid->DiskMean(xm, ym, r));
        break;
    case STAT_MAX:
        grid->DiskMax(result, xm, ym, r);
        break;
    case STAT_MIN:
        grid->DiskMin(result, xm, ym, r);
        break;
    }
}

void F_DsGridGetSum(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    GridRegionStatistic(result, args, STAT_SUM);
}
void F_DsGridGetMax(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    GridRegionStatistic(result, args, STAT_MAX);
}
void F_DsGridGetMin(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    GridRegionStatistic(result, args, STAT_MIN);
}
void F_DsGridGetMean(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    GridRegionStatistic(result, args, STAT_MEAN);
}
void F_DsGridGetDiskSum(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    GridDiskStatistic(result, args, STAT_SUM);
}
void F_DsGridGetDiskMax(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    GridDiskStatistic(result, args, STAT_MAX);
}
void F_DsGridGetDiskMin(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    GridDiskStatistic(result, args, STAT_MIN);
}
void F_DsGridGetDiskMean(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    GridDiskStatistic(result, args, STAT_MEAN);
}

// Which part of a search the script asked for. Each built-in runs its own search, so asking
// whether a value exists and then for its x and y searches the grid three times.
enum GridFindAnswer
{
    FIND_EXISTS,
    FIND_X,
    FIND_Y
};

// The found flag decides, not the coordinates. A miss gives -1 for x and y, which no cell has,
// since 0 is a valid column and row.
void SetFindResult(VMValue* result, bool found, int x, int y, GridFindAnswer answer)
{
    switch (answer)
    {
    case FIND_EXISTS:
        SetBool(result, found);
        break;
    case FIND_X:
        SetReal(result, found ? x : -1);
        break;
    case FIND_Y:
        SetReal(result, found ? y : -1);
        break;
    }
}

// Corners are arguments 1 to 4 and the value sought is args[5]. For a bad grid id the result stays
// 0, which for x or y is not the -1 of a miss.
void GridRegionFind(VMValue* result, VMValue* args, GridFindAnswer answer)
{
    CDS_Grid* grid = LookupArg(DsGridTable, args, 0);
    if (!grid) return;
    int x = -1, y = -1;
    const bool found =
        grid->RegionFind(Arg_GetClampedInt32(args, 1), Arg_GetClampedInt32(args, 2),
                         Arg_GetClampedInt32(args, 3), Arg_GetClampedInt32(args, 4), &args[5], &x, &y);
    SetFindResult(result, found, x, y, answer);
}

// As GridRegionFind, but with centre and radius in arguments 1 to 3, so the value sought is
// args[4].
void GridDiskFind(VMValue* result, VMValue* args, GridFindAnswer answer)
{
    CDS_Grid* grid = LookupArg(DsGridTable, args, 0);
    if (!grid) return;
    int x = -1, y = -1;
    const bool found =
        grid->DiskFind(Arg_GetReal(args, 1), Arg_GetReal(args, 2), Arg_GetReal(args, 3), &args[4], &x, &y);
    SetFindResult(result, found, x, y, answer);
}

void F_DsGridValueExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    GridRegionFind(result, args, FIND_EXISTS);
}
void F_DsGridValueX(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    GridRegionFind(result, args, FIND_X);
}
void F_DsGridValueY(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    GridRegionFind(result, args, FIND_Y);
}
void F_DsGridValueDiskExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    GridDiskFind(result, args, FIND_EXISTS);
}
void F_DsGridValueDiskX(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    GridDiskFind(result, args, FIND_X);
}
void F_DsGridValueDiskY(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    GridDiskFind(result, args, FIND_Y);
}

void F_DsGridShuffle(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CDS_Grid* grid = LookupArg(DsGridTable, args, 0)) grid->Shuffle();
}

void F_DsGridSort(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    // A wrong count, or an argument of any kind other than real, ends the call without a report
    // and before the grid is looked up. Only a bad id is reported.
    if (argc != 3) return;
    for (int i = 0; i < 3; ++i)
        if (VMValue_Kind(&args[i]) != VALUE_REAL) return;
    if (CDS_Grid* grid = Lookup(DsGridTable, Arg_GetInt32(args, 0)))
        grid->Sort(Arg_GetInt32(args, 1), Arg_GetReal(args, 2) > 0.5 ? 1 : -1);
}

} // namespace

// ---- engine entry points that go through the built-ins ----

int CreateDsQueue()
{
    // Zeroed to stand in for the preset result the script machine would provide. The null
    // instances and arguments are fine because F_DsCreate uses none of them.
    VMValue result{};
    F_DsCreate<DsQueueKind>(&result, nullptr, nullptr, 0, nullptr);
    return DsRoundToInt(result.real);
}

// count is the number of values, and each value takes two arguments: a double and a const char*. A
// text that is not null wins over the number. With count 2, the arguments 5.0, a null const char*,
// 0.0 and "abc" enqueue the number 5 and then the text "abc". An int in place of the double is
// undefined behaviour.
void EnqueueDsValues(int queueId, int count, ...)
{
    if (queueId < 0 || count <= 0) return;
    va_list list;
    va_start(list, count);
    for (int i = 0; i < count; ++i)
    {
        // Both halves of the pair are read every time, even though one goes unused, to keep the
        // argument list in step for the next value.
        const double real = va_arg(list, double);
        const char* text = va_arg(list, const char*);
        VMValue args[2] = {};
        VMValue_SetReal(&args[0], queueId);
        if (text)
            VMValue_SetString(&args[1], text);
        else
            VMValue_SetReal(&args[1], real);
        VMValue result{};
        // One call per value, so a bad queue id is reported once for each value and not once for
        // the whole list.
        F_DsQueueEnqueue(&result, nullptr, nullptr, 2, args);
        // The text value made in this turn is released here. args[0] and result hold no more than
        // a real and need no release.
        VMValue_Free(&args[1]);
    }
    va_end(list);
}

void DequeueDsValue(int queueId, VMValue* out)
{
    // A negative id returns with out untouched, so the caller should have put a meaningful value
    // in it beforehand.
    if (queueId < 0) return;
    VMValue arg{};
    VMValue_SetReal(&arg, queueId);
    // out must hold a valid value on entry, because it is released here. It is then set to the
    // real 0, the preset that built-ins count on, so an unknown queue gives 0.
    VMValue_Free(out);
    VMValue_SetReal(out, 0);
    F_DsQueueDequeue(out, nullptr, nullptr, 1, &arg);
}

// Gives 0 for a negative id, for an unknown one and for an empty queue; only the unknown one is
// reported.
int GetDsQueueSize(int queueId)
{
    if (queueId < 0) return 0;
    VMValue arg{}, result{};
    VMValue_SetReal(&arg, queueId);
    F_DsSize<DsQueueKind>(&result, nullptr, nullptr, 1, &arg);
    return DsRoundToInt(result.real);
}

void ClearDsQueue(int queueId)
{
    if (queueId < 0) return;
    // result is there only to fill the parameter; F_DsClear does not write to it.
    VMValue arg{}, result{};
    VMValue_SetReal(&arg, queueId);
    F_DsClear<DsQueueKind>(&result, nullptr, nullptr, 1, &arg);
}

// InitDSFunctions registers the checked versions under these same two names, so this belongs after
// it. Only plain set and get change; the pre and post setters, add, multiply and the region calls
// keep their checked bodies in both modes.
void SelectGridAccessors(bool checked)
{
    BuiltinFunction_Replace("ds_grid_set", checked ? F_DsGridSet : F_DsGridSetFast);
    BuiltinFunction_Replace("ds_grid_get", checked ? F_DsGridGet : F_DsGridGetFast);
}

namespace
{
// The counts are the registered ones the compiler checks: ds_map_create is registered
// with none and the readers with two, although compiled byte code may pass the bucket
// count or the legacy flag as one more, which the routines honour.
const BuiltinRow DsRows[] = {
    {"ds_set_precision", F_DsSetPrecision, 1},
    {"ds_exists", F_DsExists, 2},

    {"ds_map_create", F_DsMapCreate, 0},
    {"ds_map_destroy", F_DsDestroy<DsMapKind>, 1},
    {"ds_map_clear", F_DsClear<DsMapKind>, 1},
    {"ds_map_copy", F_DsCopy<DsMapKind>, 2},
    {"ds_map_size", F_DsSize<DsMapKind>, 1},
    {"ds_map_empty", F_DsEmpty<DsMapKind>, 1},
    {"ds_map_add", F_DsMapAdd, 3},
    {"ds_map_set", F_DsMapSet, 3},
    {"ds_map_set_pre", F_DsMapSetPre, 3},
    {"ds_map_set_post", F_DsMapSetPost, 3},
    {"ds_map_add_list", F_DsMapAddList, 3},
    {"ds_map_add_map", F_DsMapAddMap, 3},
    {"ds_map_replace", F_DsMapReplace, 3},
    {"ds_map_replace_list", F_DsMapReplaceList, 3},
    {"ds_map_replace_map", F_DsMapReplaceMap, 3},
    {"ds_map_delete", F_DsMapDelete, 2},
    {"ds_map_exists", F_DsMapExists, 2},
    {"ds_map_find_value", F_DsMapFindValue, 2},
    {"ds_map_find_previous", F_DsMapFindPrevious, 2},
    {"ds_map_find_next", F_DsMapFindNext, 2},
    {"ds_map_find_first", F_DsMapFindFirst, 1},
    {"ds_map_find_last", F_DsMapFindLast, 1},
    {"ds_map_write", F_DsWrite<DsMapKind>, 1},
    {"ds_map_read", F_DsMapRead, 2},
    {"ds_map_secure_save", F_DsMapSecureSave, 2},
    {"ds_map_secure_load", F_DsMapSecureLoad, 1},

    {"ds_list_create", F_DsCreate<DsListKind>, 0},
    {"ds_list_destroy", F_DsDestroy<DsListKind>, 1},
    {"ds_list_clear", F_DsClear<DsListKind>, 1},
    {"ds_list_copy", F_DsCopy<DsListKind>, 2},
    {"ds_list_size", F_DsSize<DsListKind>, 1},
    {"ds_list_empty", F_DsEmpty<DsListKind>, 1},
    {"ds_list_add", F_DsListAdd, -1},
    {"ds_list_insert", F_DsListInsert, 3},
    {"ds_list_replace", F_DsListReplace, 3},
    {"ds_list_delete", F_DsListDelete, 2},
    {"ds_list_find_index", F_DsListFindIndex, 2},
    {"ds_list_find_value", F_DsListFindValue, 2},
    {"ds_list_mark_as_list", F_DsListMarkAsList, 2},
    {"ds_list_mark_as_map", F_DsListMarkAsMap, 2},
    {"ds_list_sort", F_DsListSort, 2},
    {"ds_list_shuffle", F_DsListShuffle, 1},
    {"ds_list_write", F_DsWrite<DsListKind>, 1},
    {"ds_list_read", F_DsListRead, 2},
    {"ds_list_set", F_DsListSet, 3},
    {"ds_list_set_pre", F_DsListSetPre, 3},
    {"ds_list_set_post", F_DsListSetPost, 3},

    {"ds_stack_create", F_DsCreate<DsStackKind>, 0},
    {"ds_stack_destroy", F_DsDestroy<DsStackKind>, 1},
    {"ds_stack_clear", F_DsClear<DsStackKind>, 1},
    {"ds_stack_copy", F_DsCopy<DsStackKind>, 2},
    {"ds_stack_size", F_DsSize<DsStackKind>, 1},
    {"ds_stack_empty", F_DsEmpty<DsStackKind>, 1},
    {"ds_stack_push", F_DsStackPush, -1},
    {"ds_stack_pop", F_DsStackPop, 1},
    {"ds_stack_top", F_DsStackTop, 1},
    {"ds_stack_write", F_DsWrite<DsStackKind>, 1},
    {"ds_stack_read", F_DsRead<DsStackKind>, 2},

    {"ds_queue_create", F_DsCreate<DsQueueKind>, 0},
    {"ds_queue_destroy", F_DsDestroy<DsQueueKind>, 1},
    {"ds_queue_clear", F_DsClear<DsQueueKind>, 1},
    {"ds_queue_copy", F_DsCopy<DsQueueKind>, 2},
    {"ds_queue_size", F_DsSize<DsQueueKind>, 1},
    {"ds_queue_empty", F_DsEmpty<DsQueueKind>, 1},
    {"ds_queue_enqueue", F_DsQueueEnqueue, -1},
    {"ds_queue_dequeue", F_DsQueueDequeue, 1},
    {"ds_queue_head", F_DsQueueHead, 1},
    {"ds_queue_tail", F_DsQueueTail, 1},
    {"ds_queue_write", F_DsWrite<DsQueueKind>, 1},
    {"ds_queue_read", F_DsRead<DsQueueKind>, 2},

    {"ds_priority_create", F_DsCreate<DsPriorityKind>, 0},
    {"ds_priority_destroy", F_DsDestroy<DsPriorityKind>, 1},
    {"ds_priority_clear", F_DsClear<DsPriorityKind>, 1},
    {"ds_priority_copy", F_DsCopy<DsPriorityKind>, 2},
    {"ds_priority_size", F_DsSize<DsPriorityKind>, 1},
    {"ds_priority_empty", F_DsEmpty<DsPriorityKind>, 1},
    {"ds_priority_add", F_DsPriorityAdd, 3},
    {"ds_priority_change_priority", F_DsPriorityChangePriority, 3},
    {"ds_priority_find_priority", F_DsPriorityFindPriority, 2},
    {"ds_priority_delete_value", F_DsPriorityDeleteValue, 2},
    {"ds_priority_delete_min", F_DsPriorityDeleteMin, 1},
    {"ds_priority_find_min", F_DsPriorityFindMin, 1},
    {"ds_priority_delete_max", F_DsPriorityDeleteMax, 1},
    {"ds_priority_find_max", F_DsPriorityFindMax, 1},
    {"ds_priority_write", F_DsWrite<DsPriorityKind>, 1},
    {"ds_priority_read", F_DsRead<DsPriorityKind>, 2},

    {"ds_grid_create", F_DsGridCreate, 2},
    {"ds_grid_destroy", F_DsDestroy<DsGridKind>, 1},
    {"ds_grid_copy", F_DsCopy<DsGridKind>, 2},
    {"ds_grid_resize", F_DsGridResize, 3},
    {"ds_grid_width", F_DsGridWidth, 1},
    {"ds_grid_height", F_DsGridHeight, 1},
    {"ds_grid_clear", F_DsGridClear, 2},
    {"ds_grid_set", F_DsGridSet, 4},
    {"ds_grid_set_pre", F_DsGridSetPre, 4},
    {"ds_grid_set_post", F_DsGridSetPost, 4},
    {"ds_grid_add", F_DsGridAdd, 4},
    {"ds_grid_multiply", F_DsGridMultiply, 4},
    {"ds_grid_set_region", F_DsGridSetRegion, 6},
    {"ds_grid_add_region", F_DsGridAddRegion, 6},
    {"ds_grid_multiply_region", F_DsGridMultiplyRegion, 6},
    {"ds_grid_set_disk", F_DsGridSetDisk, 5},
    {"ds_grid_add_disk", F_DsGridAddDisk, 5},
    {"ds_grid_multiply_disk", F_DsGridMultiplyDisk, 5},
    {"ds_grid_set_grid_region", F_DsGridSetGridRegion, 8},
    {"ds_grid_add_grid_region", F_DsGridAddGridRegion, 8},
    {"ds_grid_multiply_grid_region", F_DsGridMultiplyGridRegion, 8},
    {"ds_grid_get", F_DsGridGet, 3},
    {"ds_grid_get_sum", F_DsGridGetSum, 5},
    {"ds_grid_get_max", F_DsGridGetMax, 5},
    {"ds_grid_get_min", F_DsGridGetMin, 5},
    {"ds_grid_get_mean", F_DsGridGetMean, 5},
    {"ds_grid_get_disk_sum", F_DsGridGetDiskSum, 4},
    {"ds_grid_get_disk_max", F_DsGridGetDiskMax, 4},
    {"ds_grid_get_disk_min", F_DsGridGetDiskMin, 4},
    {"ds_grid_get_disk_mean", F_DsGridGetDiskMean, 4},
    {"ds_grid_value_exists", F_DsGridValueExists, 6},
    {"ds_grid_value_x", F_DsGridValueX, 6},
    {"ds_grid_value_y", F_DsGridValueY, 6},
    {"ds_grid_value_disk_exists", F_DsGridValueDiskExists, 5},
    {"ds_grid_value_disk_x", F_DsGridValueDiskX, 5},
    {"ds_grid_value_disk_y", F_DsGridValueDiskY, 5},
    {"ds_grid_shuffle", F_DsGridShuffle, 1},
    {"ds_grid_write", F_DsWrite<DsGridKind>, 1},
    {"ds_grid_read", F_DsRead<DsGridKind>, 2},
    {"ds_grid_sort", F_DsGridSort, 3},
};
// Adding or removing a row breaks the build until DS_BUILTIN_COUNT is changed with it, so the
// declared count cannot drift from the table.
static_assert(std::size(DsRows) == DS_BUILTIN_COUNT);
} // namespace

// Has to run before scripts can call any ds_* name. DsRows has static storage, so its rows and
// names stay valid after this returns.
void InitDSFunctions()
{
    BuiltinFunction_RegisterRows(DsRows);
}
