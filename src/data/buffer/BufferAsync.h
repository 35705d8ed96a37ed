// Asynchronous save and load of groups of buffers. The built-ins queue items; a group (or a
// lone call outside one) becomes one asynchronous-event record whose update routine does all
// the work on the main thread at the first poll, and whose event (72) reports the status.
#pragma once

#include "data/AsyncEvent.h"

#include <string>
#include <vector>

struct AsyncSaveLoadItem
{
    int bufferId = -1; // load only: the destination, kept in use until the load ran
    std::string fileName;
    std::vector<uint8_t> data; // save only: the bytes taken when the call was made
    int size = 0;
    int offset = 0;
};

struct ASYNC_SAVE_LOAD_REQ_CONTEXT : HTTP_REQ_CONTEXT
{
    ASYNC_SAVE_LOAD_REQ_CONTEXT(std::vector<AsyncSaveLoadItem>&& items, const std::string& group, bool save,
                                bool grouped);
    ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override;

    std::vector<AsyncSaveLoadItem> m_items; // oldest first; processed newest first
    std::string m_groupName;
    bool m_save;
    int m_statusFlag = 1;
    int m_error = 0;
    bool m_grouped;
    bool m_ran = false;
};

void AsyncSaveLoad_Run(HTTP_REQ_CONTEXT* record);
int32_t AsyncSaveLoad_Process(HTTP_REQ_CONTEXT* record, void* userData, int32_t* eventSlot);

// The module state of the built-ins.
struct BufferAsyncGroupState
{
    bool open = false;
    std::string name;
    std::vector<AsyncSaveLoadItem> saves;
    std::vector<AsyncSaveLoadItem> loads;
    std::string subtitle;
    std::string slotTitle;
    bool showDialog = false;
    int savePadIndex = 0;
    int saveSlotSize = 0;
};
extern BufferAsyncGroupState BufferAsyncGroup;

// Hands the pending items (loads first, else saves) to a new record; answers its id, or -1
// when nothing is pending.
int BufferAsync_Submit(const std::string& group, bool grouped);
// Clears the group state (tests, restart).
void BufferAsync_Reset();
