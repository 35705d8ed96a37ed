/*
 * Provides the replaceable download routine, which answers false until a real one is installed,
 * and reads the bytes out of a finished reply.
 */
#include "assets/AssetDownload.h"

namespace
{
bool NoTransport(const char*, AsyncProcessRoutine, AsyncCleanupRoutine, void*)
{
    return false;
}
} // namespace

AssetHttpGetRoutine Asset_HttpGet = NoTransport;

const uint8_t* Asset_ReplyBytes(const HTTP_REQ_CONTEXT* record, uint32_t* size)
{
    int32_t n = record->m_bytesReceived.load();
    // The received count may exceed the buffer: 5000 received with a capacity of 4096 gives 4096.
    if (n > record->m_receiveCapacity) n = record->m_receiveCapacity;
    if (record->m_pReceive == nullptr || n <= 0)
    {
        *size = 0;
        return nullptr;
    }
    *size = static_cast<uint32_t>(n);
    return record->m_pReceive;
}
