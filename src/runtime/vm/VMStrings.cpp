// The run's table of owned strings, and the release and checks of stack regions.
#include "runtime/vm/VM.h"

#include "base/MemoryManager.h"
#include "runtime/vm/VMStack.h"

// A handle is the text's slot index, and 0 stands for null. Emptied slots are reused last first:
// with handles 1 to 3 in use, Take(2) and then Add gives 2 again.
uint32_t CVMStringTable::Add(char* owned)
{
    if (!owned) return 0;
    if (!m_free.empty())
    {
        uint32_t handle = m_free.back();
        m_free.pop_back();
        m_slots[handle] = owned;
        return handle;
    }
    m_slots.push_back(owned);
    return uint32_t(m_slots.size() - 1);
}

// The caller now owns the text. Emptying the slot makes a second Take of the same handle return
// null, so a handle is not listed as free twice.
char* CVMStringTable::Take(uint32_t handle)
{
    if (handle == 0 || handle >= m_slots.size()) return nullptr;
    char* text = m_slots[handle];
    if (text)
    {
        m_slots[handle] = nullptr;
        m_free.push_back(handle);
    }
    return text;
}

void CVMStringTable::Free(uint32_t handle)
{
    MEM_FREE(Take(handle));
}

void CVMStringTable::Clear()
{
    // Most runs make no string of their own.
    if (m_slots.size() == 1 && m_free.empty()) return;
    for (size_t i = 1; i < m_slots.size(); ++i)
        MEM_FREE(m_slots[i]);
    // Slot 0 stays as the null entry, so the next Add returns 1.
    m_slots.assign(1, nullptr);
    m_free.clear();
}

uint32_t VM_NewString(VMExecState* s, const char* text)
{
    return s->strings.Add(text ? MEM_STRDUP(text) : nullptr);
}

void VM_ReleaseRegion(VMExecState* s, uint8_t* from, uint8_t* to)
{
    for (uint8_t* p = from; p < to;)
    {
        uint8_t tag = *s->Tag(p);
        if (tag == VMTAG_STRING)
        {
            s->strings.Free(VM_Load<uint32_t>(p));
            *s->Tag(p) = VMTAG_RAW;
            p += 4;
        }
        else if (tag == VMTAG_VALUE && to - p >= 16 && VM_IsValue(s, p))
        {
            // The tags turn raw before the free, so these cells no longer claim the value.
            VMValue value = VM_TakeValue(s, p);
            VMValue_Free(&value);
            p += 16;
        }
        else
        {
            *s->Tag(p) = VMTAG_RAW;
            p += 4;
        }
    }
}
