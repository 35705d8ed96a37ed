// The tile rows of the graphics module: tiles of the current room by id, and layers
// (all tiles of one depth).
#include "assets/Background.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"
#include "runtime/Value.h"
#include "world/Room.h"
#include "world/RoomTransition.h"

#include <cmath>
#include <iterator>
#include <vector>

namespace
{
// The tile of the id in the current room, or null after the message.
RoomTile* TileOf(const VMValue* args)
{
    // Having no room and having no such tile end the same way, with one message and a null return,
    // so callers must test the pointer before using it. The setters write straight through it,
    // which changes the room's own tile.
    RoomTile* t = nullptr;
    if (CurrentRoom != nullptr)
    {
        // FindTile turns the script's id into a position, negative when the id is unknown, and
        // GetTile works on that position, not on the id.
        const int index = CurrentRoom->FindTile(Arg_ReadRoundInt32(args, 0));
        if (index >= 0) t = CurrentRoom->GetTile(index);
    }
    if (t == nullptr) ReportRuntimeError("Tile does not exist.");
    return t;
}

// Shared body of the functions that read one field: TileOf finds the tile and get picks the field.
// Converting to double lets int, float and unsigned fields use one path; a float 0.1 arrives as
// about 0.100000001. When the tile is missing, result is not written here.
template <class Get> void Getter(VMValue* result, const VMValue* args, Get get)
{
    if (const RoomTile* t = TileOf(args)) VMValue_SetReal(result, double(get(*t)));
}

void IdArray(VMValue* result, const int* ids, size_t count)
{
    // Element 0 is set to 0 before the loop, so result gets an element even when count is 0. With
    // ids 7 and 9 the contents go [0], [7], [7, 9]; with no ids the script receives [0].
    VMValue zero;
    VMValue_SetReal(&zero, 0);
    VMValue_SetElement(result, &zero, 0);
    for (size_t i = 0; i < count; ++i)
    {
        VMValue v;
        VMValue_SetReal(&v, ids[i]);
        VMValue_SetElement(result, &v, static_cast<int32_t>(i));
    }
}

void F_TileAdd(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // The failure value goes in first, so both early returns below, and a tile that cannot be read
    // back, leave -1.
    VMValue_SetReal(result, -1);
    const int background = Arg_ReadRoundInt32(args, 0);
    if (!Background_Exists(background))
    {
        ReportRuntimeError("Background does not exist.");
        return;
    }
    if (CurrentRoom == nullptr) return;
    // The initialisers follow the field order of RoomTile, not the script's argument order:
    // arguments 5 and 6 come first, then the background, then 1 to 4, then 7. Reordering the
    // struct's fields would silently mix these values up.
    RoomTile t = {Arg_ReadFloat(args, 5),
                  Arg_ReadFloat(args, 6),
                  background,
                  Arg_ReadRoundInt32(args, 1),
                  Arg_ReadRoundInt32(args, 2),
                  Arg_ReadRoundInt32(args, 3),
                  Arg_ReadRoundInt32(args, 4),
                  Arg_ReadFloat(args, 7),
                  0,
                  1,
                  1,
                  0xFFFFFF,
                  1,
                  true};
    // AddTile answers with a position, while scripts address tiles by id, so the stored tile is
    // read back to get the id it has in the room.
    const int index = CurrentRoom->AddTile(t);
    if (const RoomTile* added = CurrentRoom->GetTile(index)) VMValue_SetReal(result, added->id);
}

void F_TileDelete(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // DeleteTile needs the position, so this looks it up itself instead of using TileOf. A missing
    // room is folded into -1 and shares the message for an unknown id.
    const int index = CurrentRoom != nullptr ? CurrentRoom->FindTile(Arg_ReadRoundInt32(args, 0)) : -1;
    if (index < 0)
    {
        ReportRuntimeError("Tile does not exist.");
        return;
    }
    CurrentRoom->DeleteTile(index);
}

void F_TileExists(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    // Unlike the getters, this answers 0 for an unknown id without a message, so a script can test
    // an id first. The null test must stay on the left, since it guards the FindTile call.
    VMValue_SetReal(
        result, CurrentRoom != nullptr && CurrentRoom->FindTile(Arg_ReadRoundInt32(args, 0)) >= 0 ? 1 : 0);
}

void F_TileGetX(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    Getter(r, a, [](const RoomTile& t) { return t.x; });
}
void F_TileGetY(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    Getter(r, a, [](const RoomTile& t) { return t.y; });
}
void F_TileGetLeft(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    Getter(r, a, [](const RoomTile& t) { return t.left; });
}
void F_TileGetTop(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    Getter(r, a, [](const RoomTile& t) { return t.top; });
}
void F_TileGetWidth(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    Getter(r, a, [](const RoomTile& t) { return t.width; });
}
void F_TileGetHeight(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    Getter(r, a, [](const RoomTile& t) { return t.height; });
}
void F_TileGetDepth(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    Getter(r, a, [](const RoomTile& t) { return t.depth; });
}
void F_TileGetVisible(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    // The flag is turned into 1 or 0, the number form scripts receive.
    Getter(r, a, [](const RoomTile& t) { return t.visible ? 1 : 0; });
}
void F_TileGetXscale(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    Getter(r, a, [](const RoomTile& t) { return t.xscale; });
}
void F_TileGetYscale(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    Getter(r, a, [](const RoomTile& t) { return t.yscale; });
}
void F_TileGetBlend(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    Getter(r, a, [](const RoomTile& t) { return t.blend; });
}
void F_TileGetAlpha(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    Getter(r, a, [](const RoomTile& t) { return t.alpha; });
}
void F_TileGetBackground(VMValue* r, CInstance*, CInstance*, int, VMValue* a)
{
    Getter(r, a, [](const RoomTile& t) { return t.background; });
}

void F_TileSetPosition(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // The tile is looked up before the other arguments are read; with an unknown id nothing is
    // stored.
    if (RoomTile* t = TileOf(args))
    {
        t->x = Arg_ReadFloat(args, 1);
        t->y = Arg_ReadFloat(args, 2);
    }
}
void F_TileSetVisible(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // Numbers count as true from 0.5 upwards: 0.5 and 1 show the tile, while 0.4 and -1 hide it.
    if (RoomTile* t = TileOf(args)) t->visible = Arg_ReadReal(args, 1) >= 0.5;
}
void F_TileSetBackground(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (RoomTile* t = TileOf(args)) t->background = Arg_ReadRoundInt32(args, 1);
}
void F_TileSetRegion(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (RoomTile* t = TileOf(args))
    {
        t->left = Arg_ReadRoundInt32(args, 1);
        t->top = Arg_ReadRoundInt32(args, 2);
        t->width = Arg_ReadRoundInt32(args, 3);
        t->height = Arg_ReadRoundInt32(args, 4);
    }
}
void F_TileSetDepth(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // A layer is just the tiles sharing a depth, so a new depth also moves this tile out of its
    // old layer and into another.
    if (RoomTile* t = TileOf(args)) t->depth = Arg_ReadFloat(args, 1);
}
void F_TileSetScale(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (RoomTile* t = TileOf(args))
    {
        t->xscale = Arg_ReadFloat(args, 1);
        t->yscale = Arg_ReadFloat(args, 2);
    }
}
void F_TileSetBlend(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // The number is rounded as a signed 32-bit value and then reinterpreted: 255 stays 255, but -1
    // is stored as 4294967295, and that is what tile_get_blend returns.
    if (RoomTile* t = TileOf(args)) t->blend = static_cast<unsigned>(Arg_ReadRoundInt32(args, 1));
}
void F_TileSetAlpha(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (RoomTile* t = TileOf(args)) t->alpha = Arg_ReadFloat(args, 1);
}

void F_TileGetCount(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    VMValue_SetReal(result, CurrentRoom != nullptr ? double(CurrentRoom->tiles.size()) : 0);
}

void F_TileGetId(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (argc != 1 || !VMValue_IsNumber(&args[0]))
    {
        ReportRuntimeError("Incorrect argument type");
        return;
    }
    // Truncation happens in floating point: 2.9 selects position 2, and -0.5 becomes negative
    // zero, which passes the range test below and selects position 0.
    const double index = std::trunc(Arg_ReadReal(args, 0));
    VMValue_SetReal(result, -1);
    // The range is tested on the double before the cast to size_t, because casting a negative or
    // huge number would be undefined. NaN fails the comparisons too, so the result stays -1.
    if (CurrentRoom != nullptr && index >= 0 && index < double(CurrentRoom->tiles.size()))
        VMValue_SetReal(result, CurrentRoom->tiles[static_cast<size_t>(index)].id);
}

void F_TileGetIds(VMValue* result, CInstance*, CInstance*, int argc, VMValue*)
{
    // With no room or no tiles the function leaves before the argument check and does not touch
    // result.
    if (CurrentRoom == nullptr || CurrentRoom->tiles.empty()) return;
    if (argc != 0)
    {
        ReportRuntimeError("Incorrect argument count");
        return;
    }
    std::vector<int> ids;
    ids.reserve(CurrentRoom->tiles.size());
    for (const RoomTile& t : CurrentRoom->tiles)
        ids.push_back(t.id);
    IdArray(result, ids.data(), ids.size());
}

void F_TileGetIdsAtDepth(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (CurrentRoom == nullptr || CurrentRoom->tiles.empty()) return;
    if (argc != 1 || !VMValue_IsNumber(&args[0]))
    {
        ReportRuntimeError("Incorrect arguments");
        return;
    }
    // The match below is exact. The argument is narrowed to float just as tile_set_depth narrows
    // it, so a depth of 0.1 set by a script is found again by 0.1, which a comparison in double
    // would miss.
    const float depth = Arg_ReadFloat(args, 0);
    std::vector<int> ids;
    for (const RoomTile& t : CurrentRoom->tiles)
        if (t.depth == depth) ids.push_back(t.id);
    IdArray(result, ids.data(), ids.size());
}

void F_TileLayerHide(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    // The layer functions hand their arguments to the room in script order and do nothing, without
    // a message, when there is no current room.
    if (CurrentRoom != nullptr) CurrentRoom->HideTileLayer(Arg_ReadFloat(args, 0));
}
void F_TileLayerShow(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CurrentRoom != nullptr) CurrentRoom->ShowTileLayer(Arg_ReadFloat(args, 0));
}
void F_TileLayerDelete(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CurrentRoom != nullptr) CurrentRoom->DeleteTileLayer(Arg_ReadFloat(args, 0));
}
void F_TileLayerShift(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CurrentRoom != nullptr)
        CurrentRoom->ShiftTileLayer(Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2));
}
void F_TileLayerFind(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, -1);
    if (CurrentRoom == nullptr) return;
    // The room reports a position, negative for no hit, which is turned into the tile's id;
    // otherwise the -1 set above stands.
    const int index =
        CurrentRoom->FindTileAt(Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1), Arg_ReadFloat(args, 2));
    if (const RoomTile* t = index >= 0 ? CurrentRoom->GetTile(index) : nullptr)
        VMValue_SetReal(result, t->id);
}
void F_TileLayerDeleteAt(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CurrentRoom != nullptr)
        CurrentRoom->DeleteTileLayerAt(Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1),
                                       Arg_ReadFloat(args, 2));
}
void F_TileLayerDepth(VMValue*, CInstance*, CInstance*, int, VMValue* args)
{
    if (CurrentRoom != nullptr)
        CurrentRoom->SetTileLayerDepth(Arg_ReadFloat(args, 0), Arg_ReadFloat(args, 1));
}

// Each row pairs a script name with its handler and the number of arguments that handler reads;
// tile_add reads arguments 0 to 7, hence 8. A handler that starts reading another argument needs
// its number raised here.
const BuiltinRow TileRows[] = {
    {"tile_add", F_TileAdd, 8},
    {"tile_delete", F_TileDelete, 1},
    {"tile_exists", F_TileExists, 1},
    {"tile_get_x", F_TileGetX, 1},
    {"tile_get_y", F_TileGetY, 1},
    {"tile_get_left", F_TileGetLeft, 1},
    {"tile_get_top", F_TileGetTop, 1},
    {"tile_get_width", F_TileGetWidth, 1},
    {"tile_get_height", F_TileGetHeight, 1},
    {"tile_get_depth", F_TileGetDepth, 1},
    {"tile_get_visible", F_TileGetVisible, 1},
    {"tile_get_xscale", F_TileGetXscale, 1},
    {"tile_get_yscale", F_TileGetYscale, 1},
    {"tile_get_blend", F_TileGetBlend, 1},
    {"tile_get_alpha", F_TileGetAlpha, 1},
    {"tile_get_background", F_TileGetBackground, 1},
    {"tile_set_position", F_TileSetPosition, 3},
    {"tile_set_visible", F_TileSetVisible, 2},
    {"tile_set_background", F_TileSetBackground, 2},
    {"tile_set_region", F_TileSetRegion, 5},
    {"tile_set_depth", F_TileSetDepth, 2},
    {"tile_set_scale", F_TileSetScale, 3},
    {"tile_set_blend", F_TileSetBlend, 2},
    {"tile_set_alpha", F_TileSetAlpha, 2},
    {"tile_get_count", F_TileGetCount, 0},
    {"tile_get_id", F_TileGetId, 1},
    {"tile_get_ids", F_TileGetIds, 0},
    {"tile_get_ids_at_depth", F_TileGetIdsAtDepth, 1},
    {"tile_layer_hide", F_TileLayerHide, 1},
    {"tile_layer_show", F_TileLayerShow, 1},
    {"tile_layer_delete", F_TileLayerDelete, 1},
    {"tile_layer_shift", F_TileLayerShift, 3},
    {"tile_layer_find", F_TileLayerFind, 3},
    {"tile_layer_delete_at", F_TileLayerDeleteAt, 3},
    {"tile_layer_depth", F_TileLayerDepth, 2},
};
// Adding or dropping a row stops the build until this number is changed too, which catches a row
// lost by accident.
static_assert(std::size(TileRows) == 35);
} // namespace

void InitTileFunctions()
{
    // The handlers are local to this source file, so the table passed here is how the rest of the
    // program reaches them.
    BuiltinFunction_RegisterRows(TileRows);
}
