/*
 * Writes the debugger's views of the live world: instances, data structures, arrays, buffers,
 * textures and render state, and stores single values into data structures. The request handlers
 * call these functions with ids from the peer, which are looked up at the moment of use; an id
 * that finds nothing gets a short fixed answer, so the items after it can still be read. Large
 * things go out in windows, and a negative start asks for the whole if it is small enough.
 * Debug_WriteVMState joins several views into the report of a paused game. The formats carry no
 * field names, so the order of the writes is the format.
 */
#include "world/debugger/DebugWorldViews.h"

#include "assets/Sprite.h"
#include "base/Console.h"
#include "data/buffer/BufferBlock.h"
#include "data/buffer/BufferTable.h"
#include "data/ds/DsCommon.h"
#include "data/ds/DsGrid.h"
#include "data/ds/DsList.h"
#include "data/ds/DsMap.h"
#include "data/ds/DsPriority.h"
#include "data/ds/DsQueue.h"
#include "data/ds/DsStack.h"
#include "base/MemoryManager.h"
#include "render/DrawState.h"
#include "render/Graphics.h"
#include "render/RenderState.h"
#include "render/Surface.h"
#include "render/Texture.h"
#include "render/TextureTable.h"
#include "runtime/BuiltinVariable.h"
#include "runtime/Value.h"
#include "runtime/VariableList.h"
#include "runtime/vm/VM.h"
#include "runtime/vm/VMDebugViews.h"
#include "world/Instance.h"
#include "world/Room.h"
#include "world/RoomTransition.h"
#include "world/debugger/DebugLink.h"
#include "world/debugger/DebugProtocol.h"

#include <algorithm>
#include <vector>

namespace
{
// Stands where a total or size would be, so a missing structure is not mistaken for an empty one,
// whose total is 0.
constexpr uint32_t MISSING = 0xffffffffu;

// Writes four floats with or without a sprite. The sign of the scale is kept: width 32 at scale -2
// gives -64.
void WriteSpriteSizes(CDebugWriter& w, const CInstance* i)
{
    const CSprite* s = Sprite_Get(i->i_spriteindex);
    if (!s)
    {
        for (int k = 0; k < 4; ++k)
            w.F32(0);
        return;
    }
    w.F32(float(s->width) * i->i_imagescalex);
    w.F32(float(s->height) * i->i_imagescaley);
    w.F32(float(s->xOrigin) * i->i_imagescalex);
    w.F32(float(s->yOrigin) * i->i_imagescaley);
}

// The list, stack, queue and priority windows: the total and the values from start on.
template <typename At> void WriteValues(CDebugWriter& w, int total, int start, At at)
{
    const int count = Debug_WriteWindowHeader(w, total, start);
    // A negative start with a count above 0 means the whole structure, so reading begins at 0.
    const int from = start < 0 ? 0 : start;
    for (int k = 0; k < count; ++k)
        at(from + k);
}

// The structure at index of a table read through its accessor (a slot may be null), or null.
template <typename T> T* TableAt(T** (*table)(int*), int index)
{
    // The accessor fills in the table's size, which then bounds the index. Null covers both an
    // index out of range and an empty slot.
    int n = 0;
    T** entries = table(&n);
    return index >= 0 && index < n ? entries[index] : nullptr;
}

// The n-th entry of a map in its iteration order, or null.
DsMapEntry* MapEntry(const CDS_Map* map, int n)
{
    // Walks from the first entry on each call, so position n costs n steps, and it names the same
    // entry only as long as the map's keys do not change.
    if (n < 0 || n >= map->Size()) return nullptr;
    DsMapEntry* e = map->FindFirst();
    for (int k = 0; e && k < n; ++k)
        e = map->FindNext(&e->key);
    return e;
}

// The body's fields, read as the phy_ variables read them (angles in degrees); all 0 without
// a body. 'u' marks the fields written as u32, 'f' those written as f32.
void WritePhysics(CDebugWriter& w, CInstance* i)
{
    // The 18 fields go out in this order, and the type letter decides how the peer must read each
    // one.
    static const struct
    {
        const char* name;
        char type;
    } Fields[] = {
        {"phy_active", 'u'},
        {"phy_fixed_rotation", 'u'},
        {"phy_rotation", 'f'},
        {"phy_linear_velocity_x", 'f'},
        {"phy_linear_velocity_y", 'f'},
        {"phy_speed_x", 'f'},
        {"phy_speed_y", 'f'},
        {"phy_position_x", 'f'},
        {"phy_position_y", 'f'},
        {"phy_angular_velocity", 'f'},
        {"phy_bullet", 'u'},
        {"phy_com_x", 'f'},
        {"phy_com_y", 'f'},
        {"phy_dynamic", 'u'},
        {"phy_kinematic", 'u'},
        {"phy_inertia", 'f'},
        {"phy_mass", 'f'},
        {"phy_sleeping", 'u'},
    };
    for (const auto& field : Fields)
    {
        double value = 0;
        // Without a body the id stays -1, so nothing is looked up and the field goes out as 0.
        const int id = i->i_physicsobject ? BuiltinVariable_Find(field.name) : -1;
        VMValue v{};
        if (id >= 0 && BuiltinVariable_Get(i, id, ARRAY_INDEX_NONE, &v)) value = VMValue_Number(&v);
        VMValue_Free(&v);
        if (field.type == 'u')
            w.U32(uint32_t(Real_ToInt32(value)));
        else
            w.F32(float(value));
    }
}

// The old value is released and the slot blanked before the copy, so VMValue_Copy does not meet a
// stale value. For the same reason, value must not point at slot itself.
void Store(VMValue* slot, const VMValue* value)
{
    VMValue_Free(slot);
    *slot = VMValue{};
    VMValue_Copy(slot, value);
}
} // namespace

// A fixed run of fields comes first and the instance's variables last. A new field in between
// would shift the rest for the peer.
void Debug_WriteInstance(CDebugWriter& w, CInstance* i)
{
    w.U32(uint32_t(i->i_id));
    w.U32(uint32_t(i->i_objindex));
    for (float f : {i->i_x, i->i_y, i->i_direction, i->i_friction, i->i_gravity, i->i_gravitydir, i->i_hspeed,
                    i->i_vspeed, i->i_speed, i->i_xprevious, i->i_yprevious})
        w.F32(f);
    w.U32(uint32_t(i->i_spriteindex));
    w.F32(i->i_imagealpha);
    w.F32(i->i_imageangle);
    w.U32(uint32_t(i->i_imageblend));
    w.F32(i->i_imageindex);
    const CSprite* sprite = Sprite_Get(i->i_spriteindex);
    // The frame count comes from the sprite; an index that finds no sprite gives 0.
    w.U32(sprite ? uint32_t(sprite->frameCount) : 0);
    w.F32(i->i_imagespeed);
    w.F32(i->i_imagescalex);
    w.F32(i->i_imagescaley);
    for (int a = 0; a < 12; ++a)
        w.U32(uint32_t(i->i_timer[a]));
    w.U32(uint32_t(i->i_pathindex));
    w.F32(i->i_pathposition);
    w.F32(i->i_pathpositionprevious);
    w.U32(uint32_t(i->i_pathend));
    w.F32(i->i_pathscale);
    w.F32(i->i_pathspeed);
    w.F32(i->i_pathorientation);
    w.F32(i->i_xstart);
    w.F32(i->i_ystart);
    w.U32(i->i_persistent ? 1 : 0);
    w.F32(i->i_depth);
    w.U32(i->i_visible ? 1 : 0);
    w.S32(i->i_maskindex);
    w.U32(i->i_solid ? 1 : 0);
    const InstanceBBox& box = i->GetBBox();
    // The box goes out as top, bottom, left, right.
    w.S32(box.top);
    w.S32(box.bottom);
    w.S32(box.left);
    w.S32(box.right);
    WriteSpriteSizes(w, i);
    WritePhysics(w, i);
    w.U32(uint32_t(i->i_timelineindex));
    w.U32(i->i_timelinerunning ? 1 : 0);
    w.F32(i->i_timelinespeed);
    w.F32(i->i_timelineposition);
    w.U32(i->i_timelineloop ? 1 : 0);
    VMDebug_WriteVariables(w, i->i_variables, true);
}

void Debug_WriteInstanceList(CDebugWriter& w, bool wanted)
{
    const size_t at = w.Placeholder();
    // When the list is not wanted or there is no room, the placeholder word alone stands for it.
    if (!wanted || !CurrentRoom) return;
    uint32_t count = 0;
    for (CInstance* i = CurrentRoom->active.first; i; i = i->i_next)
    {
        w.U32(uint32_t(i->i_id));
        w.U32(uint32_t(i->i_objindex));
        ++count;
    }
    w.Patch(at, count);
}

// The order here is list, stack, map, queue, priority, grid. It differs from the kind numbers of
// Debug_WriteDSWindow, where map is 1 and stack is 2.
void Debug_WriteDSCounts(CDebugWriter& w)
{
    int n = 0;
    w.U32(uint32_t(DsListTable.count));
    // The stack, queue and priority figures are table sizes, so they include slots that are empty.
    DsStack_GetTable(&n);
    w.U32(uint32_t(n));
    w.U32(uint32_t(DsMapTable.count));
    DsQueue_GetTable(&n);
    w.U32(uint32_t(n));
    DsPriority_GetTable(&n);
    w.U32(uint32_t(n));
    DsGrid_GetTable(&n);
    w.U32(uint32_t(n));
}

// Uses the same bits as Debug_WriteVMState: 0x08 for the global variables, 0x01 for the instance
// list.
void Debug_WriteGlobalState(CDebugWriter& w, int32_t flags)
{
    VMDebug_WriteVariables(w, GlobalVariables, (flags & 0x08) != 0);
    Debug_WriteDSCounts(w);
    Debug_WriteInstanceList(w, (flags & 0x01) != 0);
}

// The flag bits choose the costly parts: 0x01 instances, 0x02 render state, 0x04 surfaces, 0x08
// globals, 0x10 run head, 0x20 self, 0x40 call stack. The bit is handed to the part's writer,
// which decides what stands in for it.
void Debug_WriteVMState(CDebugWriter& w, int32_t flags)
{
    const VMExecState* run = VM_CurrentRun;
    // With no code running, one 64-bit word of all ones replaces the run head, the self block and
    // the call stack.
    if (run)
    {
        VMDebug_WriteRunHead(w, run, (flags & 0x10) != 0);
        // The run may have no self, so a 1 or 0 tells the peer whether an instance follows.
        if ((flags & 0x20) && run->self)
        {
            w.U32(1);
            Debug_WriteInstance(w, run->self);
        }
        else
            w.U32(0);
        VMDebug_WriteCallStack(w, run, (flags & 0x40) != 0);
    }
    else
        w.U64(~uint64_t(0));
    VMDebug_WriteVariables(w, GlobalVariables, (flags & 0x08) != 0);
    w.String(Debug_CaptureText());
    Debug_ClearCapture();
    Debug_WriteDSCounts(w);
    Debug_WriteInstanceList(w, (flags & 0x01) != 0);
    Debug_WriteRenderStatus(w, (flags & 0x02) != 0);
    Debug_WriteSurfaces(w, (flags & 0x04) != 0);
    const char* error = Debug_ErrorText();
    w.String(error ? error : "");
    // Cleared after it has been written, so an error is reported once.
    Debug_SetErrorText(nullptr);
}

// Writes the total and the number of values to follow, and returns that number. The caller must
// then write exactly that many.
int Debug_WriteWindowHeader(CDebugWriter& w, int total, int start)
{
    w.U32(uint32_t(total));
    int count;
    // A negative start gives everything or nothing: a structure longer than DEBUG_WINDOW shows its
    // total with a count of 0, and the peer can then ask for windows.
    if (start < 0)
        count = total <= DEBUG_WINDOW ? total : 0;
    else
    {
        // With a total of 10, start 8 gives 2 values; start 12 gives -2, which is raised to 0
        // below.
        count = total - start;
        if (count > DEBUG_WINDOW) count = DEBUG_WINDOW;
        if (count < 0) count = 0;
    }
    w.U32(uint32_t(count));
    return count;
}

// False means an unknown kind. A structure that does not exist is still an answer: MISSING, and
// true.
bool Debug_WriteDSWindow(CDebugWriter& w, int kind, int index, int start)
{
    switch (kind)
    {
    case 0:
    {
        const CDS_List* list = DsList_Get(index);
        if (!list)
        {
            w.U32(MISSING);
            return true;
        }
        WriteValues(w, list->Size(), start, [&](int k) { VMDebug_WriteValue(w, list->GetItem(k)); });
        return true;
    }
    case 1:
    {
        const CDS_Map* map = DsMap_Get(index);
        if (!map)
        {
            w.U32(MISSING);
            return true;
        }
        const int count = Debug_WriteWindowHeader(w, map->Size(), start);
        DsMapEntry* e = MapEntry(map, start < 0 ? 0 : start);
        for (int k = 0; k < count; ++k)
        {
            // The count has already been written, so if the walk runs out of entries, zero pairs
            // fill the rest and keep the reply readable.
            if (!e)
            {
                DebugConsole->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", map->Size(),
                                     start, count);
                static const VMValue Zero{};
                VMDebug_WriteValue(w, &Zero);
                VMDebug_WriteValue(w, &Zero);
                continue;
            }
            VMDebug_WriteValue(w, &e->key);
            VMDebug_WriteValue(w, &e->value);
            // The next entry is found through the current key, so the map must not change during
            // the loop.
            e = map->FindNext(&e->key);
        }
        return true;
    }
    case 2:
    {
        const CDS_Stack* stack = TableAt(DsStack_GetTable, index);
        if (!stack)
        {
            w.U32(MISSING);
            return true;
        }
        const int n = stack->Size();
        // Read from the end of the array: with 5 values, position 0 is element 4. Debug_SetDSValue
        // counts the same way.
        WriteValues(w, n, start, [&](int k) { VMDebug_WriteValue(w, &stack->Values()[n - 1 - k]); });
        return true;
    }
    case 3:
    {
        const CDS_Queue* queue = TableAt(DsQueue_GetTable, index);
        if (!queue)
        {
            w.U32(MISSING);
            return true;
        }
        // Positions count from the queue's head, not from the start of its storage.
        WriteValues(w, queue->Size(), start,
                    [&](int k) { VMDebug_WriteValue(w, &queue->Values()[queue->HeadIndex() + k]); });
        return true;
    }
    case 4:
    {
        const CDS_Priority* pq = TableAt(DsPriority_GetTable, index);
        if (!pq)
        {
            w.U32(MISSING);
            return true;
        }
        // An entry here is two items, the value and then its priority as a 64-bit real.
        WriteValues(w, pq->Size(), start,
                    [&](int k)
                    {
                        VMDebug_WriteValue(w, &pq->Values()[k]);
                        w.F64(VMValue_Number(&pq->Priorities()[k]));
                    });
        return true;
    }
    case 5:
    {
        const CDS_Grid* grid = DsGrid_Get(index);
        if (!grid)
        {
            w.U32(MISSING);
            return true;
        }
        const int width = grid->Width(), height = grid->Height();
        w.U32(uint32_t(width));
        w.U32(uint32_t(height));
        int first = 0, columns = 0;
        // Grids are windowed by column: a negative start takes all columns if the cells fit in
        // DEBUG_GRID_CELLS, any other start takes just that column, and one past the width takes
        // none. The product is 64-bit because 70000 by 70000 does not fit in an int.
        if (start < 0)
            columns = int64_t(width) * height <= DEBUG_GRID_CELLS ? width : 0;
        else if (start < width)
        {
            first = start;
            columns = 1;
        }
        // A grid without cells sends no columns, so Cell is not called on it.
        if (grid->CellCount() == 0) columns = 0;
        w.U32(uint32_t(columns));
        // Cells go out column by column; a grid 2 wide and 3 high gives (0,0), (0,1), (0,2), (1,0)
        // and so on.
        for (int x = first; x < first + columns; ++x)
            for (int y = 0; y < height; ++y)
                VMDebug_WriteValue(w, grid->Cell(x, y));
        return true;
    }
    default:
        return false;
    }
}

// Positions mean the same as in Debug_WriteDSWindow, so the peer can send back the position it was
// shown. Only the grid uses second, as its row. False means that nothing was stored.
bool Debug_SetDSValue(int kind, int index, int position, int second, const VMValue* value)
{
    switch (kind)
    {
    case 0:
    {
        CDS_List* list = DsList_Get(index);
        if (!list || position < 0 || position >= list->Size()) return false;
        Store(list->GetItem(position), value);
        return true;
    }
    case 1:
    {
        CDS_Map* map = DsMap_Get(index);
        // MapEntry turns down a position that is negative or past the end, so no range test is
        // needed here.
        DsMapEntry* e = map ? MapEntry(map, position) : nullptr;
        if (!e) return false;
        // Only the value is replaced; the key, by which the map finds the entry, stays.
        Store(&e->value, value);
        return true;
    }
    case 2:
    {
        CDS_Stack* stack = TableAt(DsStack_GetTable, index);
        if (!stack || position < 0 || position >= stack->Size()) return false;
        Store(&stack->Values()[stack->Size() - 1 - position], value);
        return true;
    }
    case 3:
    {
        CDS_Queue* queue = TableAt(DsQueue_GetTable, index);
        if (!queue || position < 0 || position >= queue->Size()) return false;
        Store(&queue->Values()[queue->HeadIndex() + position], value);
        return true;
    }
    case 4:
    {
        CDS_Priority* pq = TableAt(DsPriority_GetTable, index);
        if (!pq || position < 0 || position >= pq->Size()) return false;
        // The priority is left alone, so the entry keeps its rank.
        Store(&pq->Values()[position], value);
        return true;
    }
    case 5:
    {
        CDS_Grid* grid = DsGrid_Get(index);
        if (!grid || !grid->Contains(position, second)) return false;
        grid->Set(position, second, value);
        return true;
    }
    default:
        return false;
    }
}

// An id that finds no array is answered as an array with 0 rows, with the id echoed.
void Debug_WriteArrayRows(CDebugWriter& w, uint64_t arrayId, int32_t first)
{
    const ValueArray* array = VMDebug_ArrayById(arrayId);
    w.U64(arrayId);
    const int rows = array ? array->rowCount : 0;
    w.U32(uint32_t(rows));
    int from = first, sent = 0;
    // A negative first sends the whole array if it has at most DEBUG_ARRAY_ROWS rows, otherwise
    // none. A first past the end is echoed with 0 rows sent.
    if (first < 0)
    {
        from = 0;
        sent = rows <= DEBUG_ARRAY_ROWS ? rows : 0;
    }
    else if (first < rows)
        sent = rows - first < DEBUG_ARRAY_ROWS ? rows - first : DEBUG_ARRAY_ROWS;
    w.U32(uint32_t(from));
    w.U32(uint32_t(sent));
    for (int r = from; r < from + sent; ++r)
    {
        const ArrayRow& row = array->rows[r];
        // Rows can differ in length, so each carries its own.
        w.U32(uint32_t(row.length));
        for (int k = 0; k < row.length; ++k)
            VMDebug_WriteValue(w, &row.elements[k]);
    }
}

void Debug_WriteBufferPage(CDebugWriter& w, int32_t index, uint32_t page)
{
    w.U32(uint32_t(index));
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer || buffer->m_Size <= 0)
    {
        w.U32(MISSING);
        return;
    }
    const int size = buffer->m_Size;
    // Computed in 64 bits, since a page number from the peer can be large enough to overflow 32.
    int64_t offset = int64_t(page) * DEBUG_BUFFER_PAGE;
    // A page past the end becomes the last one: with a size of 2.5 pages, page 9 gives page 2 and
    // half a page of bytes. Using size - 1 makes a buffer of exactly 2 pages end at page 1, not at
    // an empty page 2.
    if (offset >= size) offset = int64_t((size - 1) / DEBUG_BUFFER_PAGE) * DEBUG_BUFFER_PAGE;
    int64_t count = size - offset;
    if (count > DEBUG_BUFFER_PAGE) count = DEBUG_BUFFER_PAGE;
    if (count < 0) count = 0;
    w.U32(uint32_t(size));
    w.U32(uint32_t(buffer->m_Kind));
    w.U32(uint32_t(buffer->m_Alignment));
    w.U32(uint32_t(buffer->m_Position));
    // The offset tells the peer which page it really got.
    w.U32(uint32_t(offset));
    w.U32(uint32_t(count));
    w.Bytes(buffer->m_pData + offset, size_t(count));
}

void Debug_WriteTexturePixels(CDebugWriter& w, int32_t id, bool texturePage)
{
    // Read back only on the thread that owns the device: from the keep-alive service the item
    // is answered as pixels that could not be read, and the rest of the request is served.
    if (Debug_ServingOffMainThread())
    {
        DebugConsole->Output("Debugger texture %d not read: a dialog holds the main thread\n", int(id));
        w.S32(-1);
        return;
    }
    // Drawing still held in the batch is sent first, so that the pixels read back include it.
    Graphics::FlushBatch();
    int width = 0, height = 0;
    TextureRecord* record = texturePage ? GR_Texture_Get(id) : nullptr;
    if (record)
        width = record->Width(), height = record->Height();
    else if (!texturePage && GR_Surface_Exists(id))
        width = GR_Surface_Get_Width(id), height = GR_Surface_Get_Height(id);
    // Pixels that would take the reply past its cap are not read at all.
    const uint64_t wanted = uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0)) * 4;
    uint32_t* pixels = nullptr;
    // Without the min, the subtraction would wrap to a huge number once the reply had passed the
    // cap. An image of 4096 by 4096 needs exactly 64 MiB, the whole cap, so it does not fit behind
    // a reply header.
    if (wanted > 0 && wanted <= DEBUG_MAX_REPLY - std::min<size_t>(w.Size(), DEBUG_MAX_REPLY))
    {
        if (record)
            pixels = Graphics::ReadTexturePixels(record, 0, 0, width, height);
        else
            pixels = GR_Surface_Read_Pixels(id, &width, &height);
    }
    // Covers an unknown id, an image too big and a failed read with one answer, a lone -1. The
    // sizes are tested again because the surface read is given pointers to them.
    if (!pixels || width <= 0 || height <= 0)
    {
        MEM_FREE(pixels);
        w.S32(-1);
        return;
    }
    // The texture number comes first, then the surface id, or -1 for a texture page.
    w.S32(texturePage ? id : GR_Surface_Get_Texture(id));
    w.S32(texturePage ? -1 : id);
    w.U32(uint32_t(width));
    w.U32(uint32_t(height));
    const size_t bytes = size_t(width) * size_t(height) * 4;
    w.U32(uint32_t(bytes));
    w.Bytes(pixels, bytes);
    MEM_FREE(pixels);
}

void Debug_WriteRenderStatus(CDebugWriter& w, bool wanted)
{
    if (!wanted)
    {
        w.U32(0);
        return;
    }
    // 35 is the number of words that follow: 32 render states and the three below. It must change
    // with them.
    w.U32(35);
    for (int state = 1; state <= 32; ++state)
        w.U32(RenderStateCache::GetRenderState(state));
    w.U32(GR_Draw_Get_Colour() & 0xffffff);
    // The line above sends the low 24 bits and this one the top byte: 0x80123456 gives 128 here.
    w.U32(DrawColour >> 24);
    w.U32(GR_3D_Mode ? 1 : 0);
}

void Debug_WriteSurfaces(CDebugWriter& w, bool wanted)
{
    if (!wanted)
    {
        w.U32(0);
        return;
    }
    const int textures = GR_Texture_Count();
    w.S32(textures);
    // With no textures the view ends after its count, so the peer must not expect surface ids
    // behind a 0. The same 0 stands for a view that was not wanted.
    if (textures < 1) return;
    std::vector<int> ids;
    GR_Surface_ListIds(&ids);
    w.S32(AppSurface.id);
    w.U32(uint32_t(ids.size()));
    for (int id : ids)
        w.U32(uint32_t(id));
}
