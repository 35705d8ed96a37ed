// Built-ins of the buffer module: buffers by id, their typed access, files, digests, surfaces
// and the asynchronous save and load groups.
#include "base/Console.h"
#include "base/MemoryManager.h"
#include "data/buffer/Buffer.h"
#include "data/buffer/BufferAsync.h"
#include "data/buffer/BufferTable.h"
#include "data/file/LoadSave.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/RuntimeError.h"

#include <cmath>
#include <cstring>
#include <iterator>

// Checks the count and the argument kinds ('r' a number, 's' a string, '*' any), and, with
// a buffer at argument 0, its id. Reports with the prefix and answers false on misuse.
static bool CheckArgs(const char* prefix, int argc, VMValue* args, const char* kinds, bool buffer = true)
{
    // The string holds one letter for each argument, so its length is the exact count wanted:
    // "rrr" accepts three numbers and nothing else.
    int n = (int)strlen(kinds);
    if (argc != n)
    {
        ReportRuntimeError("%sIllegal argument count", prefix);
        return false;
    }
    for (int i = 0; i < n; i++)
    {
        bool ok =
            kinds[i] == '*' || (kinds[i] == 'r' ? VMValue_IsNumber(&args[i]) : VMValue_IsString(&args[i]));
        if (!ok)
        {
            ReportRuntimeError("%sIllegal argument type", prefix);
            return false;
        }
    }
    // After this test a handler may use Buffer_Get on argument 0 without checking for null.
    // Handlers whose argument 0 is no buffer id, or that treat a bad id in their own way, pass
    // false for buffer and must do their own lookup.
    if (buffer && !Buffer_Get(Arg_ReadInt32(args, 0)))
    {
        ReportRuntimeError("%sIllegal Buffer Index", prefix);
        return false;
    }
    return true;
}

static void SetReal(VMValue* result, double d)
{
    VMValue_SetReal(result, d);
}

static void F_BufferCreate(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // Set before any check, so each early return below already answers -1.
    SetReal(result, -1);
    if (!CheckArgs("buffer_create: ", argc, args, "rrr", false)) return;
    int size = Arg_ReadInt32(args, 0), kind = Arg_ReadInt32(args, 1), alignment = Arg_ReadInt32(args, 2);
    // A size of 0 or less has to be stopped here, because Buffer_Create tests for a failed
    // allocation only when the size is above 0.
    if (size < 1 || size > BUFFER_MAX_SIZE)
    {
        ReportRuntimeError("buffer_create: Illegal size");
        return;
    }
    if (alignment < 1 || alignment > BUFFER_MAX_ALIGNMENT)
    {
        ReportRuntimeError("buffer_create: Illegal alignment size");
        return;
    }
    // The kind is not checked: any number other than 3 and 5 makes a Buffer_Standard.
    int id = Buffer_Create(size, kind, alignment);
    // A size within the limits can still be too large for the machine; that case shares the
    // message for a bad size and answers -1.
    if (id < 0) ReportRuntimeError("buffer_create: Illegal size");
    SetReal(result, id);
}

static void F_BufferDelete(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!CheckArgs("", argc, args, "r", false)) return;
    IBuffer* b = Buffer_Get(Arg_ReadInt32(args, 0));
    if (!b) return; // an id that names no buffer is passed over without a word
    // A queued asynchronous load refers to its destination by id. Deleting the buffer now would
    // leave that id empty, or let the next buffer created take it over, since free ids are reused.
    if (b->m_InUseCount > 0)
    {
        ReportRuntimeError("Cannot delete buffer, it's in use");
        return;
    }
    Buffer_Free(Arg_ReadInt32(args, 0));
}

// The value argument of a write or poke: a text for type 11, else a real (an int64 keeps its
// 8 bytes for type 12). Answers null for the wrong kind.
static const void* ValueFor(int type, const VMValue* args, int i, bool network, double* scratch)
{
    // For numbers the answer points into args or at the caller's scratch, so both must stay alive
    // until the value has been written.
    if (type == eBuffer_String) return Arg_ReadText(args, i);
    if (!VMValue_IsNumber(&args[i])) return nullptr;
    // Network buffers encode every number from a real.
    if (type == eBuffer_U64 && VMValue_Kind(&args[i]) == VALUE_INT64 && !network) return &args[i].v64;
    *scratch = Arg_ReadReal(args, i);
    return scratch;
}

static void F_BufferWrite(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    SetReal(result, -1);
    if (!CheckArgs("", argc, args, "rr*")) return;
    int type = Arg_ReadInt32(args, 1);
    // Lives in the handler and not in ValueFor, because Write may read the value through its
    // address.
    double scratch;
    const void* value =
        ValueFor(type, args, 2, Buffer_Get(Arg_ReadInt32(args, 0))->m_Kind == eBuffer_Network, &scratch);
    if (!value)
    {
        ReportRuntimeError("Wrong kwl type for buffer type");
        return;
    }
    // The code from Write goes straight to the script: 0 means written, while -1 can mean an
    // unsupported type here or misuse caught above.
    SetReal(result, Buffer_Get(Arg_ReadInt32(args, 0))->Write(type, value));
}

static void F_BufferRead(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!CheckArgs("", argc, args, "rr")) return;
    // Read stores the value in result itself. Its return code is dropped, so a script sees only
    // the value, such as the real -3 for a read past the end of a standard buffer.
    Buffer_Get(Arg_ReadInt32(args, 0))->Read(Arg_ReadInt32(args, 1), result);
}

static void F_BufferPoke(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!CheckArgs("", argc, args, "rrrr")) return;
    int type = Arg_ReadInt32(args, 2);
    // Type 11 would make Poke take the address of v for a char pointer and read the bytes of the
    // double as text.
    if (type == eBuffer_String) return; // a real is no text
    double v = Arg_ReadReal(args, 3);
    Buffer_Get(Arg_ReadInt32(args, 0))->Poke(Arg_ReadInt32(args, 1), type, &v);
}

static void F_BufferPeek(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!CheckArgs("", argc, args, "rrr")) return;
    Buffer_Get(Arg_ReadInt32(args, 0))->Peek(Arg_ReadInt32(args, 1), Arg_ReadInt32(args, 2), result);
}

static void F_BufferSeek(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    SetReal(result, -1);
    if (!CheckArgs("", argc, args, "rrr")) return;
    SetReal(result, Buffer_Get(Arg_ReadInt32(args, 0))->Seek(Arg_ReadInt32(args, 1), Arg_ReadInt32(args, 2)));
}

static void F_BufferSave(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    // Offset 0 with size -1 covers the buffer from its first byte to its end.
    if (CheckArgs("", argc, args, "rs"))
        Buffer_Get(Arg_ReadInt32(args, 0))->Save(Arg_ReadText(args, 1), 0, -1);
}

static void F_BufferSaveExt(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (CheckArgs("", argc, args, "rsrr"))
        Buffer_Get(Arg_ReadInt32(args, 0))
            ->Save(Arg_ReadText(args, 1), Arg_ReadInt32(args, 2), Arg_ReadInt32(args, 3));
}

static void F_BufferLoad(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    SetReal(result, -1);
    if (!CheckArgs("", argc, args, "s", false)) return;
    // The new buffer belongs to this function until Buffer_Insert hands it to the table. It goes
    // in only after the file was read, so a failed load deletes it here and uses up no id.
    IBuffer* b = new Buffer_Standard();
    if (!b->Load(Arg_ReadText(args, 0), 0, -1, 0))
    {
        delete b;
        ReportRuntimeError("Cannot load buffer file");
        return;
    }
    SetReal(result, Buffer_Insert(b));
}

static void F_BufferLoadExt(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    // The file is read from its start, with size -1 for no limit, and lands at the offset given in
    // argument 2. Load's answer is not passed on, as this built-in sets no result.
    if (CheckArgs("", argc, args, "rsr"))
        Buffer_Get(Arg_ReadInt32(args, 0))->Load(Arg_ReadText(args, 1), 0, -1, Arg_ReadInt32(args, 2));
}

static void F_BufferLoadPartial(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    // The three numbers are the offset in the file, the size and the offset in the buffer, in the
    // order Load takes them.
    if (CheckArgs("", argc, args, "rsrrr"))
        Buffer_Get(Arg_ReadInt32(args, 0))
            ->Load(Arg_ReadText(args, 1), Arg_ReadInt32(args, 2), Arg_ReadInt32(args, 3),
                   Arg_ReadInt32(args, 4));
}

static void F_BufferSaveAsync(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    SetReal(result, -1);
    if (!CheckArgs("", argc, args, "rsrr")) return;
    BufferAsyncGroupState& g = BufferAsyncGroup;
    // One queued load is enough to refuse a save, and F_BufferLoadAsync does the same the other
    // way round, so a group holds items of one kind.
    if (!g.loads.empty())
    {
        FatalError("mixing async save and loads in the same group");
        return;
    }
    AsyncSaveLoadItem item;
    item.fileName = Arg_ReadText(args, 1);
    int n = 0;
    // The range is cut to the buffer, so nothing outside it is ever read.
    uint8_t* bytes =
        Buffer_Get(Arg_ReadInt32(args, 0))->CopyOut(Arg_ReadInt32(args, 2), Arg_ReadInt32(args, 3), &n);
    // The item gets its own copy of the bytes, so later writes to the buffer, or its deletion, do
    // not change what is saved. That is why a save does not raise m_InUseCount as a load does.
    item.data.assign(bytes, bytes + n);
    MEM_FREE(bytes);
    // This is the number of bytes really copied, not the size asked for: -1 from offset 0 of a
    // 100-byte buffer is kept as 100.
    item.size = n;
    item.offset = Arg_ReadInt32(args, 2);
    g.saves.push_back(std::move(item));
    // Outside a group the item is submitted at once and its id answered. Inside one the answer
    // stays -1, and the script gets a single id for the whole group from F_BufferAsyncGroupEnd.
    if (!g.open) SetReal(result, BufferAsync_Submit("default", false));
}

static void F_BufferLoadAsync(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    SetReal(result, -1);
    if (!CheckArgs("", argc, args, "rsrr")) return;
    BufferAsyncGroupState& g = BufferAsyncGroup;
    if (!g.saves.empty())
    {
        FatalError("mixing async save and loads in the same group");
        return;
    }
    AsyncSaveLoadItem item;
    // The item keeps the id and not a pointer, so the id must go on naming this same buffer; the
    // count raised below makes F_BufferDelete refuse in the meantime.
    item.bufferId = Arg_ReadInt32(args, 0);
    item.fileName = Arg_ReadText(args, 1);
    item.offset = Arg_ReadInt32(args, 2);
    item.size = Arg_ReadInt32(args, 3);
    // The destination stays alive until the load has run.
    Buffer_Get(Arg_ReadInt32(args, 0))->m_InUseCount++;
    g.loads.push_back(std::move(item));
    if (!g.open) SetReal(result, BufferAsync_Submit("default", false));
}

static void F_BufferAsyncGroupBegin(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!CheckArgs("", argc, args, "s", false)) return;
    // Groups cannot nest: there is one shared state with one name, and a second begin would rename
    // the items already queued under the first.
    if (BufferAsyncGroup.open)
    {
        FatalError("only one buffer group at a time");
        return;
    }
    // From here to the end call, saves and loads are only queued.
    BufferAsyncGroup.open = true;
    BufferAsyncGroup.name = Arg_ReadText(args, 0);
}

static void F_BufferAsyncGroupEnd(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    SetReal(result, -1);
    BufferAsyncGroupState& g = BufferAsyncGroup;
    if (!g.open)
    {
        FatalError("no matching buffer_group_begin");
        return;
    }
    // The name is copied out and the group closed before the submit, so even a submit that fails
    // leaves no group open and a new begin is accepted.
    std::string name = g.name;
    g.open = false;
    g.name.clear();
    int id = BufferAsync_Submit(name, true);
    // A negative id is taken to mean that nothing was queued between begin and end.
    if (id < 0)
    {
        FatalError("no content in group to save");
        return;
    }
    SetReal(result, id);
}

static void F_BufferAsyncGroupOption(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    SetReal(result, 0);
    // Misuse answers 0 without a report, unlike the handlers that go through CheckArgs.
    if (argc != 2 || !VMValue_IsString(&args[0])) return;
    const char* name = Arg_ReadText(args, 0);
    BufferAsyncGroupState& g = BufferAsyncGroup;
    // Both titles share this branch; the inner comparison picks which of the two fields is
    // assigned.
    if (strcmp(name, "subtitle") == 0 || strcmp(name, "slottitle") == 0)
    {
        (strcmp(name, "subtitle") == 0 ? g.subtitle : g.slotTitle) =
            VMValue_IsString(&args[1]) ? Arg_ReadText(args, 1) : "";
        SetReal(result, 1);
    }
    else if (strcmp(name, "showdialog") == 0)
    {
        // Any number above 0 switches the dialog on, so 0.5 does as well.
        g.showDialog = Arg_ReadReal(args, 1) > 0;
        SetReal(result, 1);
    }
    else if (strcmp(name, "temprloc") == 0)
    {
        // Only a folder inside the save area or the per-run temporary folder is taken.
        if (VMValue_IsString(&args[1])) LoadSave_AllowWriteBelow(Arg_ReadText(args, 1));
    }
    else if (strcmp(name, "savepadindex") == 0)
        g.savePadIndex = Arg_ReadInt32(args, 1);
    else if (strcmp(name, "saveslotsize") == 0)
        g.saveSlotSize = Arg_ReadInt32(args, 1);
    else
        DebugConsole->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", name);
}

static void F_BufferCopy(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    // Two ids are involved, at arguments 0 and 3, so CheckArgs is told to skip its own lookup and
    // both are tested below.
    if (!CheckArgs("", argc, args, "rrrrr", false)) return;
    IBuffer* src = Buffer_Get(Arg_ReadInt32(args, 0));
    IBuffer* dst = Buffer_Get(Arg_ReadInt32(args, 3));
    // src is tested as well because two bad ids are both null and so compare equal; they must be
    // reported as an illegal index, not as the same buffer.
    if (src && src == dst)
    {
        ReportRuntimeError("Source and Destination buffers can't be the same");
        return;
    }
    if (!src || !dst)
    {
        ReportRuntimeError("Illegal Source Buffer Index");
        return;
    }
    src->Copy(Arg_ReadInt32(args, 1), Arg_ReadInt32(args, 2), dst, Arg_ReadInt32(args, 4));
}

static void F_BufferFill(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!CheckArgs("", argc, args, "rrrrr")) return;
    int type = Arg_ReadInt32(args, 2);
    if (type == eBuffer_String) return; // a real is no text
    double v = Arg_ReadReal(args, 3);
    // The script passes offset, type, value, size, while Fill wants the size right after the
    // offset, so argument 4 comes before the type.
    Buffer_Get(Arg_ReadInt32(args, 0))
        ->Fill(Arg_ReadInt32(args, 1), Arg_ReadInt32(args, 4), type, &v, -1, true);
}

static void F_BufferGetSize(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    SetReal(result, -1);
    // This is the usable length of the block. It is neither the high-water mark in m_UsedSize nor
    // the raw allocation, which also holds the alignment spare.
    if (CheckArgs("", argc, args, "r")) SetReal(result, Buffer_Get(Arg_ReadInt32(args, 0))->m_Size);
}

static void F_BufferTell(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    SetReal(result, -1);
    // The position is given as it stands, before alignment. After a u8 written at 0 into a fixed
    // buffer of alignment 4 this answers 1, although the next write goes to 4.
    if (CheckArgs("", argc, args, "r")) SetReal(result, Buffer_Get(Arg_ReadInt32(args, 0))->m_Position);
}

static void F_BufferResize(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    // Resize's answer is dropped, so a script has to ask for the size afterwards to learn whether
    // the new one was taken.
    if (CheckArgs("", argc, args, "rr")) Buffer_Get(Arg_ReadInt32(args, 0))->Resize(Arg_ReadInt32(args, 1));
}

static void F_BufferMd5(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // The -1 is what misuse answers; otherwise the digest method stores its own answer over it.
    SetReal(result, -1);
    if (CheckArgs("", argc, args, "rrr"))
        Buffer_Get(Arg_ReadInt32(args, 0))->MD5(result, Arg_ReadInt32(args, 1), Arg_ReadInt32(args, 2));
}

static void F_BufferSha1(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    SetReal(result, -1);
    if (CheckArgs("", argc, args, "rrr"))
        Buffer_Get(Arg_ReadInt32(args, 0))->SHA1(result, Arg_ReadInt32(args, 1), Arg_ReadInt32(args, 2));
}

static void F_BufferBase64Encode(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    SetReal(result, -1);
    if (CheckArgs("", argc, args, "rrr"))
        Buffer_Get(Arg_ReadInt32(args, 0))
            ->Base64Encode(result, Arg_ReadInt32(args, 1), Arg_ReadInt32(args, 2));
}

static void F_BufferBase64Decode(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    SetReal(result, -1);
    // Argument 0 is the encoded text and not an id, and a wrong count and a wrong type share one
    // message, so the check is made here instead of in CheckArgs.
    if (argc != 1 || !VMValue_IsString(&args[0]))
    {
        ReportRuntimeError("Cannot load buffer file");
        return;
    }
    IBuffer* b = new Buffer_Standard();
    // Unlike F_BufferLoad, the buffer enters the table whatever the decoding answers, so the
    // script gets an id it has to delete in either case.
    b->Base64Decode(Arg_ReadText(args, 0), 0, -1);
    SetReal(result, Buffer_Insert(b));
}

static void F_BufferBase64DecodeExt(VMValue*, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (CheckArgs("", argc, args, "rsr"))
        Buffer_Get(Arg_ReadInt32(args, 0))->Base64Decode(Arg_ReadText(args, 1), Arg_ReadInt32(args, 2), -1);
}

static void F_BufferSizeof(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // Argument 0 is a data type here, so the id check is switched off. A u32 gives 4, a string 0.
    if (CheckArgs("", argc, args, "r", false)) SetReal(result, Buffer_TypeSize(Arg_ReadInt32(args, 0)));
}

static void F_BufferGetAddress(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    if (!CheckArgs("buffer_get_address: ", argc, args, "r")) return;
    // The script gets the bare address of the first byte. Growing or resizing the buffer may move
    // the block, after which the address must be asked for again.
    result->kind = VALUE_PTR;
    result->ptr = Buffer_Get(Arg_ReadInt32(args, 0))->m_pData;
}

static void F_BufferGetSurface(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    SetReal(result, -1);
    if (!CheckArgs("Error in buffer_get_surface(): ", argc, args, "rrrrr")) return;
    int surface = Arg_ReadInt32(args, 1);
    // The pointer is tested before the call because it is null until the renderer installs it;
    // until then every surface counts as missing.
    if (!Buffer_SurfaceExists || !Buffer_SurfaceExists(surface))
    {
        ReportRuntimeError("Error in buffer_get_surface(): surface does not exist");
        return;
    }
    Buffer_Get(Arg_ReadInt32(args, 0))
        ->GetSurface(surface, Arg_ReadInt32(args, 2), Arg_ReadInt32(args, 3), Arg_ReadInt32(args, 4));
}

static void F_BufferSetSurface(VMValue* result, CInstance*, CInstance*, int, VMValue*)
{
    ReportRuntimeError("Error in buffer_set_surface(): Not yet implemented.");
    SetReal(result, -1);
}

// The vertex buffer of argument 0 with its finished vertices, or false after the report.
static bool VertexSource(const char* prefix, const char* missing, const char* frozen, const char* empty,
                         VMValue* args, BufferVertexSource* v)
{
    if (!Buffer_GetVertexSource || !Buffer_GetVertexSource(Arg_ReadInt32(args, 0), v))
    {
        ReportRuntimeError("%s%s", prefix, missing);
        return false;
    }
    // Passing this test lets the callers add offsets to data without a null check of their own.
    if (v->frozen || v->data == nullptr)
    {
        ReportRuntimeError("%s%s", prefix, frozen);
        return false;
    }
    // A stride of 0 means the format is not finished. Past this point there is at least one vertex
    // of at least one byte, so the callers' size products are not made from a zero.
    if (v->vertexCount <= 0 || v->stride <= 0)
    {
        ReportRuntimeError("%s%s", prefix, empty);
        return false;
    }
    return true;
}

// The first vertex and count of a range of the vertex buffer, cut to the vertices it has.
static bool VertexRange(const char* prefix, const BufferVertexSource& v, int first, int* count)
{
    if (*count <= 0)
    {
        ReportRuntimeError("%sSpecified number of verts invalid.", prefix);
        return false;
    }
    if (first < 0 || first >= v.vertexCount)
    {
        ReportRuntimeError("%sSpecified start vertex out of range.", prefix);
        return false;
    }
    // first is in range by now, so the remainder is at least 1. With 10 vertices, first 8 and a
    // count of 5, the count becomes 2. Comparing with the remainder also avoids a sum of first and
    // count that could overflow.
    if (*count > v.vertexCount - first) *count = v.vertexCount - first;
    return true;
}

// A new buffer of the kind and alignment holding count vertices from first, unchanged.
static void CreateFromVertices(VMValue* result, const char* prefix, const BufferVertexSource& v, int kind,
                               int alignment, int first, int count)
{
    // For F_BufferCreateFromVertexBuffer this is the only alignment check; the ext form has
    // already made it.
    if (alignment < 1 || alignment > BUFFER_MAX_ALIGNMENT)
    {
        ReportRuntimeError("%sIllegal alignment size", prefix);
        return;
    }
    // Computed in 64 bits because the product can pass the int range: 100000000 vertices of 24
    // bytes make 2400000000. Such a size becomes id -1, for which Buffer_Get answers null, so the
    // one test below covers both an oversized request and a failed allocation.
    int64_t bytes = static_cast<int64_t>(count) * v.stride;
    int id = bytes <= BUFFER_MAX_SIZE ? Buffer_Create(static_cast<int>(bytes), kind, alignment) : -1;
    IBuffer* b = Buffer_Get(id);
    if (b == nullptr)
    {
        ReportRuntimeError("%sError occurred created buffer", prefix);
        return;
    }
    // The new block is exactly as long as the range, so growing and wrapping are off. For 4
    // vertices of 20 bytes starting at vertex 2, 80 bytes are copied from data + 40 to offset 0.
    IBuffer_CopyFromMemory(b, v.data + static_cast<int64_t>(first) * v.stride, static_cast<int>(bytes), 0,
                           static_cast<int>(bytes), 0, false, false, false);
    SetReal(result, id);
}

static void F_BufferCreateFromVertexBuffer(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    SetReal(result, -1);
    const char* prefix = "buffer_create_from_vertex_buffer: ";
    BufferVertexSource v;
    // The order matters: the count and types must hold before VertexSource reads argument 0, and v
    // is filled only once both have passed. Argument 0 is a vertex buffer's id, so the buffer
    // check is off.
    if (!CheckArgs(prefix, argc, args, "rrr", false) ||
        !VertexSource(prefix, "Specified vertex buffer doesn't exist.",
                      "Can't create buffer from frozen vertex buffer.",
                      "Can't create buffer from empty vertex buffer.", args, &v))
        return;
    CreateFromVertices(result, prefix, v, Arg_ReadInt32(args, 1), Arg_ReadInt32(args, 2), 0, v.vertexCount);
}

static void F_BufferCreateFromVertexBufferExt(VMValue* result, CInstance*, CInstance*, int argc,
                                              VMValue* args)
{
    SetReal(result, -1);
    const char* prefix = "buffer_create_from_vertex_buffer_ext: ";
    BufferVertexSource v;
    if (!CheckArgs(prefix, argc, args, "rrrrr", false) ||
        !VertexSource(prefix, "Specified vertex buffer doesn't exist.",
                      "Can't create buffer from frozen vertex buffer.",
                      "Can't create buffer from empty vertex buffer.", args, &v))
        return;
    int alignment = Arg_ReadInt32(args, 2);
    // Tested before the range, so a call that is wrong in both is reported for its alignment.
    if (alignment < 1 || alignment > BUFFER_MAX_ALIGNMENT)
    {
        ReportRuntimeError("%sIllegal alignment size", prefix);
        return;
    }
    int first = Arg_ReadInt32(args, 3), count = Arg_ReadInt32(args, 4);
    // count may come back smaller, and the new buffer is sized from the reduced value.
    if (!VertexRange(prefix, v, first, &count)) return;
    CreateFromVertices(result, prefix, v, Arg_ReadInt32(args, 1), alignment, first, count);
}

static void F_BufferCopyFromVertexBuffer(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    SetReal(result, -1);
    const char* prefix = "buffer_copy_from_vertex_buffer: ";
    BufferVertexSource v;
    if (!CheckArgs(prefix, argc, args, "rrrrr", false) ||
        !VertexSource(prefix, "Illegal Vertex Buffer Index", "Can't copy from frozen vertex buffer.",
                      "Can't copy from empty vertex buffer.", args, &v))
        return;
    int first = Arg_ReadInt32(args, 1), count = Arg_ReadInt32(args, 2);
    if (!VertexRange(prefix, v, first, &count)) return;
    // The destination is argument 3, which CheckArgs sees only as a number, so it needs its own
    // null test.
    IBuffer* dest = Buffer_Get(Arg_ReadInt32(args, 3));
    if (dest == nullptr)
    {
        ReportRuntimeError("%sIllegal Destination Buffer Index", prefix);
        return;
    }
    int bytes = count * v.stride;
    // A buffer that has no bytes yet may grow whatever its kind, since nothing could be copied
    // into it otherwise. Wrapping applies to the destination alone; the source range was already
    // cut to the vertices there are.
    bool grow = dest->m_Kind == eBuffer_Grow || dest->m_Size == 0;
    IBuffer_CopyFromMemory(dest, v.data + static_cast<int64_t>(first) * v.stride, bytes, 0, bytes,
                           Arg_ReadInt32(args, 4), grow, dest->m_Kind == eBuffer_Wrap, false);
}

namespace
{
// The number in each row is the argument count registered for the name. Where the handler uses
// CheckArgs it equals the length of the kinds string there, so the two have to be changed
// together.
const BuiltinRow BufferRows[] = {
    {"buffer_create", F_BufferCreate, 3},
    {"buffer_delete", F_BufferDelete, 1},
    {"buffer_write", F_BufferWrite, 3},
    {"buffer_read", F_BufferRead, 2},
    {"buffer_poke", F_BufferPoke, 4},
    {"buffer_peek", F_BufferPeek, 3},
    {"buffer_seek", F_BufferSeek, 3},
    {"buffer_save", F_BufferSave, 2},
    {"buffer_save_ext", F_BufferSaveExt, 4},
    {"buffer_load", F_BufferLoad, 1},
    {"buffer_load_ext", F_BufferLoadExt, 3},
    {"buffer_load_partial", F_BufferLoadPartial, 5},
    {"buffer_save_async", F_BufferSaveAsync, 4},
    {"buffer_load_async", F_BufferLoadAsync, 4},
    {"buffer_async_group_begin", F_BufferAsyncGroupBegin, 1},
    {"buffer_async_group_end", F_BufferAsyncGroupEnd, 0},
    {"buffer_async_group_option", F_BufferAsyncGroupOption, 2},
    {"buffer_copy", F_BufferCopy, 5},
    {"buffer_fill", F_BufferFill, 5},
    {"buffer_get_size", F_BufferGetSize, 1},
    {"buffer_tell", F_BufferTell, 1},
    {"buffer_resize", F_BufferResize, 2},
    {"buffer_md5", F_BufferMd5, 3},
    {"buffer_sha1", F_BufferSha1, 3},
    {"buffer_base64_encode", F_BufferBase64Encode, 3},
    {"buffer_base64_decode", F_BufferBase64Decode, 1},
    {"buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3},
    {"buffer_sizeof", F_BufferSizeof, 1},
    {"buffer_get_address", F_BufferGetAddress, 1},
    {"buffer_get_surface", F_BufferGetSurface, 5},
    {"buffer_set_surface", F_BufferSetSurface, 5},
    {"buffer_create_from_vertex_buffer", F_BufferCreateFromVertexBuffer, 3},
    {"buffer_create_from_vertex_buffer_ext", F_BufferCreateFromVertexBufferExt, 5},
    {"buffer_copy_from_vertex_buffer", F_BufferCopyFromVertexBuffer, 5},
};
// Adding or removing a row stops the build until this count is changed as well.
static_assert(std::size(BufferRows) == 34);
} // namespace

void InitBufferFunctions()
{
    BuiltinFunction_RegisterRows(BufferRows);
}
