// Bytes from a remote debugger after its login: the first byte picks the size of the pieces the
// stream arrives in; the link's reader cuts them into requests and every whole request is
// answered as the link answers it, against an empty game. Whatever the bytes, the reader
// allocates no more than a request may hold, no handler reads past its request, and a reply
// stays bounded; the state the commands change is put back after each input.
#include "data/buffer/BufferTable.h"
#include "data/ds/DsCommon.h"
#include "runtime/vm/VM.h"
#include "runtime/vm/VMDebugViews.h"
#include "world/WorldRunState.h"
#include "world/debugger/DebugEvaluate.h"
#include "world/debugger/DebugProtocol.h"
#include "world/debugger/DebugRequestReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const size_t piece = 1 + size_t(data[0]) * 3;
    ++data;
    --size;
    CDebugRequestReader reader;
    CDebugWriter reply;
    size_t at = 0;
    while (at < size)
    {
        const size_t n = size - at < piece ? size - at : piece;
        size_t used = 0;
        while (used < n)
        {
            CDebugRequestReader::Result result;
            used += reader.Feed(data + at + used, n - used, &result);
            if (result == CDebugRequestReader::Result::Garbage) goto done;
            if (reader.RequestSize() > DEBUG_MAX_REQUEST) abort();
            if (result == CDebugRequestReader::Result::Request)
            {
                const bool good = ProcessDebugPacket(reply, reader.Request(), reader.RequestSize());
                if (reply.Size() > DEBUG_MAX_REPLY || (!good && reply.Size() != 0)) abort();
                reader.Next();
                if (!good) goto done;
            }
        }
        at += n;
    }
done:
    DebuggerPaused = false;
    FramePacing = true;
    NewRoomCode = ROOM_CODE_NONE;
    VM_StepMode = -1;
    VM_Init();
    VMDebug_ClearHandles();
    Debug_FreeEvaluation();
    Buffer_FreeAll();
    Ds_FreeAll();
    return 0;
}
