/*
 * Answers one whole debugger request. ProcessDebugPacket picks out the command, then either acts
 * on it with no reply (pause, run, step, breakpoints, restart), or writes a header and passes the
 * body to Debug_ReadCommand, directly or item by item through Batch. The handlers share one reader
 * and one writer: a short read marks the reader as failed instead of returning an error, so the
 * outcome is judged once, at the end. The length word is patched last, because the size is known
 * only after the handlers have run.
 */
#include "world/debugger/DebugProtocol.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "runtime/Profiler.h"
#include "runtime/Value.h"
#include "runtime/vm/VM.h"
#include "runtime/vm/VMDebugViews.h"
#include "world/Instance.h"
#include "world/WorldRunState.h"
#include "world/debugger/DebugEvaluate.h"
#include "world/debugger/DebugLink.h"
#include "world/debugger/DebugRequestReader.h"
#include "world/debugger/DebugStructure.h"
#include "world/debugger/DebugWorldViews.h"

#include <string>

namespace
{
// Leaves out the debugger's own buffers, so that building a big reply does not show up as the game
// using more memory.
int64_t HeapFigure()
{
    return MemoryManager::BytesInUse() - Debug_OwnBufferBytes();
}

void Status(CDebugWriter& w, CDebugReader& r)
{
    const uint32_t echo = r.U32();
    const int32_t flags = r.S32();
    // Both words are read before anything is written or changed, so a short body leaves the
    // captured text and the settings below as they were.
    if (r.Failed()) return;
    w.U32(DebuggerPaused ? 1 : 0);
    w.U32(echo);
    w.S32(Debug_TakeAverageFps());
    // Only the low 32 bits go out: 5 GiB in use would be shown as 1 GiB.
    w.U32(uint32_t(HeapFigure()));
    w.U64(0);
    w.String(Debug_CaptureText());
    // Cleared once written, so the next status carries only text captured since this one.
    Debug_ClearCapture();
    CProfiler::SetDebuggerEnabled((flags & 1) != 0);
    // This bit is inverted, unlike the one above: flags 3 turns the profiler on and pacing off,
    // flags 0 does the opposite.
    FramePacing = (flags & 2) == 0;
    CProfiler::WriteDebuggerBlock(w.Vector());
}

void InstanceDumps(CDebugWriter& w, CDebugReader& r)
{
    const uint32_t n = r.U32();
    if (!r.CountFits(n, 4)) return;
    w.U32(n);
    // The size is tested between items, so one item can still overshoot the cap;
    // ProcessDebugPacket then drops the whole reply.
    for (uint32_t i = 0; i < n && !r.Failed() && w.Size() < DEBUG_MAX_REPLY; ++i)
    {
        const uint32_t id = r.U32();
        w.U32(id);
        CInstance* instance = Instance_Lookup(int32_t(id));
        if (!instance)
        {
            // An unknown id still gets its echo and a 0, which keeps the answers after it in step
            // with the ids asked for.
            w.U32(0);
            continue;
        }
        w.U32(1);
        Debug_WriteInstance(w, instance);
    }
}

// The first word tells the peer which of two layouts follows: the short global state while the
// game runs, or the heap figure and full VM state while it is paused.
void VMState(CDebugWriter& w, CDebugReader& r)
{
    const int32_t flags = r.S32();
    if (r.Failed()) return;
    w.U32(DebuggerPaused ? 1 : 0);
    if (!DebuggerPaused)
    {
        Debug_WriteGlobalState(w, flags);
        return;
    }
    w.U32(uint32_t(HeapFigure()));
    w.U64(0);
    Debug_WriteVMState(w, flags);
}

void ArrayRows(CDebugWriter& w, CDebugReader& r)
{
    const uint32_t n = r.U32();
    // An item is 12 bytes: a 64-bit array id and a 32-bit first row.
    if (!r.CountFits(n, 12)) return;
    w.U32(n);
    for (uint32_t i = 0; i < n && !r.Failed() && w.Size() < DEBUG_MAX_REPLY; ++i)
    {
        const uint64_t id = r.U64();
        const int32_t first = r.S32();
        Debug_WriteArrayRows(w, id, first);
    }
}

void DSWindows(CDebugWriter& w, CDebugReader& r)
{
    const uint32_t n = r.U32();
    if (!r.CountFits(n, 12)) return;
    w.U32(n);
    for (uint32_t i = 0; i < n && !r.Failed() && w.Size() < DEBUG_MAX_REPLY; ++i)
    {
        const uint32_t kind = r.U32();
        const int32_t index = r.S32();
        const int32_t start = r.S32();
        w.U32(kind);
        w.U32(uint32_t(index));
        // A negative start is echoed as 0 but passed on unchanged below, where it asks for the
        // whole structure if that is small enough.
        w.U32(start < 0 ? 0 : uint32_t(start));
        Debug_WriteDSWindow(w, int(kind), index, start);
    }
}

void BufferPages(CDebugWriter& w, CDebugReader& r)
{
    const int32_t n = r.S32();
    if (!r.CountFits(n, 8)) return;
    w.U32(uint32_t(n));
    for (int32_t i = 0; i < n && !r.Failed() && w.Size() < DEBUG_MAX_REPLY; ++i)
    {
        const int32_t index = r.S32();
        const uint32_t page = r.U32();
        Debug_WriteBufferPage(w, index, page);
    }
}

void SetDSValue(CDebugWriter& w, CDebugReader& r)
{
    const int32_t kind = r.S32();
    const int32_t index = r.S32();
    const int32_t position = r.S32();
    const int32_t second = r.S32();
    const uint32_t valueKind = r.U32();
    VMValue value{};
    // A string takes all that is left of the body, so inside a batch it can only belong to the
    // last sub-command. Any other kind is read as a 64-bit real.
    if (valueKind == 1)
    {
        const std::string text = r.String(r.Left());
        VMValue_SetString(&value, text.c_str());
    }
    else
        VMValue_SetReal(&value, r.F64());
    // The reader is tested first, so a value cut short is not stored in the game's data.
    const bool set = !r.Failed() && Debug_SetDSValue(kind, index, position, second, &value);
    VMValue_Free(&value);
    if (r.Failed()) return;
    w.U32(set ? 1 : 0);
}

void Textures(CDebugWriter& w, CDebugReader& r)
{
    const int32_t n = r.S32();
    if (!r.CountFits(n, 8)) return;
    w.U32(uint32_t(n));
    for (int32_t i = 0; i < n && !r.Failed() && w.Size() < DEBUG_MAX_REPLY; ++i)
    {
        const int32_t id = r.S32();
        const uint32_t what = r.U32();
        // A non-zero second word makes id a texture page, zero makes it a surface.
        Debug_WriteTexturePixels(w, id, what != 0);
    }
}

// Each answer is preceded by its command number. A batch of a status (1) and an instance request
// (7) gives 2, 1, the status answer, 7, the instance answer.
void Batch(CDebugWriter& w, CDebugReader& r)
{
    const int32_t n = r.S32();
    if (!r.CountFits(n, 4)) return;
    w.U32(uint32_t(n));
    for (int32_t i = 0; i < n && !r.Failed() && w.Size() < DEBUG_MAX_REPLY; ++i)
    {
        const uint32_t command = r.U32();
        w.U32(command);
        if (command == DEBUG_BATCH)
        {
            // A batch inside a batch would let one request nest without end.
            r.Fail();
            return;
        }
        if (!Debug_ReadCommand(command, w, r))
        {
            // The reply has already promised n answers.
            r.Fail();
            return;
        }
    }
}

void Step(CDebugReader& r)
{
    const uint32_t mode = r.U32();
    // A mode above 2 is ignored without failing the reader, so the request still counts as good
    // and the game stays as it was.
    if (r.Failed() || mode > 2) return;
    // The current line, source text and call depth are kept as the starting point of the step;
    // with no code running, -1, null and 0 stand for having none.
    const VMExecState* run = VM_CurrentRun;
    if (run)
    {
        VM_StepLine = VMDebug_RunLine(run);
        VM_StepSourceText = run->sourceText;
        VM_StepDepth = run->depth;
    }
    else
    {
        VM_StepSourceText = nullptr;
        VM_StepDepth = 0;
        VM_StepLine = -1;
    }
    DebuggerPaused = false;
    VMDebug_DropArrayHandles();
    VM_StepMode = int(mode);
}

void Breakpoints(CDebugReader& r)
{
    // The first word of the body is not used, but must be read for the count to line up.
    r.U32();
    const uint32_t n = r.U32();
    if (!r.CountFits(n, 12)) return;
    for (uint32_t i = 0; i < n && !r.Failed(); ++i)
    {
        const uint64_t address = r.U64();
        const uint32_t set = r.U32();
        // The high 32 bits name the code unit and the low 32 are a byte offset in it: 0x300000010
        // means unit 0x300000000, offset 16.
        const VMBuffer* code = VMDebug_CodeById(address & ~uint64_t(0xffffffffu));
        const uint32_t offset = uint32_t(address);
        // A freed unit's handle is forgotten with it, so the id names live code or nothing.
        if (!code || !VMDebug_IsInstructionStart(code, offset))
        {
            DebugConsole->Output("Debugger breakpoint refused: no instruction at %llx\n",
                                 static_cast<unsigned long long>(address));
            continue;
        }
        uint8_t* word = const_cast<uint8_t*>(code->m_data) + offset;
        if (set)
            VM_AddBreakpoint(word);
        else
            VM_RemoveBreakpoint(word);
    }
}

// Leaves the total length open at byte 4, just after the tag; the caller has to patch it once the
// body is written.
void Header(CDebugWriter& w, uint32_t command)
{
    w.U32(DEBUG_TAG);
    w.Placeholder();
    w.U32(command);
}
} // namespace

// Serves single requests and batch items alike. True means that the command is known, not that its
// body could be read, so callers must also check request.Failed().
bool Debug_ReadCommand(uint32_t command, CDebugWriter& reply, CDebugReader& request)
{
    switch (command)
    {
    case DEBUG_STATUS:
        Status(reply, request);
        return true;
    case DEBUG_INSTANCES:
        InstanceDumps(reply, request);
        return true;
    case DEBUG_EVALUATE:
        Debug_EvaluateUnits(reply, request);
        return true;
    case DEBUG_VM_STATE:
        VMState(reply, request);
        return true;
    case DEBUG_ARRAYS:
        ArrayRows(reply, request);
        return true;
    case DEBUG_DS_WINDOWS:
        DSWindows(reply, request);
        return true;
    case DEBUG_BUFFERS:
        BufferPages(reply, request);
        return true;
    case DEBUG_DS_SET:
        SetDSValue(reply, request);
        return true;
    case DEBUG_TEXTURES:
        Textures(reply, request);
        return true;
    default:
        DebugConsole->Output("Debug_ReadCommand: unknown command %d\n", int(command));
        return false;
    }
}

bool ProcessDebugPacket(CDebugWriter& reply, const uint8_t* request, size_t length)
{
    reply.Clear();
    if (length < DEBUG_REQUEST_HEADER) return false;
    CDebugReader r(request, length);
    // Skips the tag, marker and length, which CDebugRequestReader checks, to reach the command in
    // the last header word.
    r.Take(12);
    const uint32_t command = r.U32();
    switch (command)
    {
    case DEBUG_GAME_STRUCTURE:
        // This one writes and patches its own header, so it must start on the empty reply.
        Debug_WriteGameStructure(reply);
        return true;
    case DEBUG_PAUSE:
        Debug_SetPaused(true);
        return true;
    case DEBUG_RUN:
        Debug_SetPaused(false);
        return true;
    case DEBUG_STEP:
        Step(r);
        return !r.Failed();
    case DEBUG_BREAKPOINTS:
        Breakpoints(r);
        return !r.Failed();
    case DEBUG_RESTART:
        NewRoomCode = ROOM_CODE_RESTART;
        return true;
    case DEBUG_MOUSE_INSTANCE:
        Header(reply, command);
        reply.S32(Debug_InstanceUnderMouse());
        reply.Patch(4, uint32_t(reply.Size()));
        return true;
    case DEBUG_BATCH:
    case DEBUG_STATUS:
    case DEBUG_INSTANCES:
    case DEBUG_EVALUATE:
    case DEBUG_VM_STATE:
    case DEBUG_ARRAYS:
    case DEBUG_DS_WINDOWS:
    case DEBUG_BUFFERS:
    case DEBUG_DS_SET:
    case DEBUG_TEXTURES:
        break;
    default:
        // Here an unknown command is logged and counts as answered with an empty reply, while
        // inside a batch it makes the whole request garbage.
        OutputConsole->Output("ProcessDebugPacket called with unknown command %d\n", int(command));
        return true;
    }
    Header(reply, command);
    if (command == DEBUG_BATCH)
        Batch(reply, r);
    else
        Debug_ReadCommand(command, reply, r);
    if (r.Failed() || reply.Size() > DEBUG_MAX_REPLY)
    {
        reply.Clear();
        return false;
    }
    reply.Patch(4, uint32_t(reply.Size()));
    return true;
}
