/*
 * Turns queued buffer saves and loads into one request record that does its file work in a single
 * pass. BufferAsync_Submit moves the pending items into a record, AsyncSaveLoad_Run later reads or
 * writes the files, and AsyncSaveLoad_Process packs the outcome into the event's map. Load items
 * hold a use count on their destination buffer, which is given back exactly once, by the run, by
 * the record's destructor or by BufferAsync_Reset.
 */
#include "data/buffer/BufferAsync.h"

#include "base/MemoryManager.h"
#include "data/buffer/BufferTable.h"
#include "data/file/LoadSave.h"

BufferAsyncGroupState BufferAsyncGroup;

ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(std::vector<AsyncSaveLoadItem>&& items,
                                                         const std::string& group, bool save, bool grouped)
    : HTTP_REQ_CONTEXT(nullptr, 0, AsyncSaveLoad_Process, nullptr, nullptr), m_items(std::move(items)),
      m_groupName(group), m_save(save), m_grouped(grouped)
{
    m_pUpdate = AsyncSaveLoad_Run;
}

// Setting the id to -1 after the release stops a second pass over the same items from lowering a
// count again.
static void ReleaseLoadTargets(std::vector<AsyncSaveLoadItem>& items)
{
    for (AsyncSaveLoadItem& item : items)
    {
        if (IBuffer* b = Buffer_Get(item.bufferId))
            if (b->m_InUseCount > 0) b->m_InUseCount--;
        item.bufferId = -1;
    }
}

// A record destroyed before it ran still holds its destinations, so they are released here.
ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT()
{
    if (!m_ran) ReleaseLoadTargets(m_items);
}

void AsyncSaveLoad_Run(HTTP_REQ_CONTEXT* record)
{
    auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
    // A repeated update must not write the files or release the buffers again.
    if (r->m_ran) return;
    if (r->m_save)
    {
        std::string folder = LoadSave_SavePath(r->m_groupName.c_str());
        for (size_t i = r->m_items.size(); i-- > 0;)
        {
            const AsyncSaveLoadItem& item = r->m_items[i];
            std::string path = folder + "/" + item.fileName;
            // One failed item clears the status for the whole group, but the remaining items are
            // still processed.
            if (folder.empty() ||
                !LoadSave_WriteSaveFile(path.c_str(), item.data.data(), (int)item.data.size()))
                r->m_statusFlag = 0;
        }
    }
    else
    {
        for (size_t i = r->m_items.size(); i-- > 0;)
        {
            AsyncSaveLoadItem& item = r->m_items[i];
            std::string name = r->m_groupName + "/" + item.fileName;
            int n = 0;
            uint8_t* bytes = nullptr;
            // A file in the save area takes precedence over a bundled file of the same name.
            if (LoadSave_SaveFileExists(name.c_str())) bytes = LoadSave_ReadSaveFile(name.c_str(), &n);
            if (!bytes) bytes = LoadSave_ReadBundleFile(name.c_str(), &n);
            IBuffer* dest = Buffer_Get(item.bufferId);
            // The destination is looked up only now, since it may be gone by the time the load
            // runs. An empty file counts as success and leaves the buffer as it was.
            if (!bytes || !dest)
                r->m_statusFlag = 0;
            else if (n > 0)
            {
                // The destination grows as needed, whatever its kind.
                IBuffer_CopyFromMemory(dest, bytes, n, 0, item.size < 0 ? -1 : item.size, item.offset, true,
                                       false, false);
            }
            MEM_FREE(bytes);
        }
        ReleaseLoadTargets(r->m_items);
    }
    r->m_ran = true;
    r->m_state = ASYNC_STATE_FINISHED;
}

int32_t AsyncSaveLoad_Process(HTTP_REQ_CONTEXT* record, void*, int32_t* eventSlot)
{
    auto* r = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(record);
    *eventSlot =
        CreateDsMap(3, "id", (double)r->m_id, (const char*)nullptr, "status", (double)r->m_statusFlag,
                    (const char*)nullptr, "error", (double)r->m_error, (const char*)nullptr);
    return 72;
}

int BufferAsync_Submit(const std::string& group, bool grouped)
{
    BufferAsyncGroupState& g = BufferAsyncGroup;
    ASYNC_SAVE_LOAD_REQ_CONTEXT* r;
    if (!g.loads.empty())
        r = new ASYNC_SAVE_LOAD_REQ_CONTEXT(std::move(g.loads), group, false, grouped);
    else if (!g.saves.empty())
        r = new ASYNC_SAVE_LOAD_REQ_CONTEXT(std::move(g.saves), group, true, grouped);
    else
        return -1;
    g.loads.clear();
    g.saves.clear();
    return r->m_id;
}

void BufferAsync_Reset()
{
    ReleaseLoadTargets(BufferAsyncGroup.loads);
    BufferAsyncGroup = BufferAsyncGroupState();
}
