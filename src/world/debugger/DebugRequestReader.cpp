/*
 * Gathers stream bytes into one request at a time: first the 16-byte header, then the body up to
 * the length it gave. While m_expected is 0 the header is still incomplete. After Result::Request
 * the caller must call Next, or Feed goes on reporting the same request and uses no bytes.
 */
#include "world/debugger/DebugRequestReader.h"

#include "runtime/vm/VMDebugViews.h"

size_t CDebugRequestReader::Missing() const
{
    if (m_expected == 0) return DEBUG_REQUEST_HEADER - m_bytes.size();
    return m_expected - m_bytes.size();
}

size_t CDebugRequestReader::Feed(const uint8_t* bytes, size_t count, Result* result)
{
    size_t used = 0;
    *result = Result::NeedMore;
    while (used < count)
    {
        size_t want = Missing();
        // If 20 bytes arrive and the first request is 16 long, 16 are used and 4 are left for the
        // next call.
        if (want > count - used) want = count - used;
        m_bytes.insert(m_bytes.end(), bytes + used, bytes + used + want);
        used += want;
        if (m_expected == 0 && m_bytes.size() == DEBUG_REQUEST_HEADER)
        {
            CDebugReader header(m_bytes.data(), DEBUG_REQUEST_HEADER);
            const uint32_t tag = header.U32(), mark = header.U32(), total = header.U32();
            if (tag != DEBUG_TAG || mark != DEBUG_REQUEST_MARK || total < DEBUG_REQUEST_HEADER ||
                total > DEBUG_MAX_REQUEST)
            {
                *result = Result::Garbage;
                Reset();
                return used;
            }
            m_expected = total;
        }
        if (m_expected != 0 && m_bytes.size() == m_expected)
        {
            *result = Result::Request;
            return used;
        }
    }
    return used;
}

void CDebugRequestReader::Next()
{
    m_bytes.clear();
    m_expected = 0;
}
