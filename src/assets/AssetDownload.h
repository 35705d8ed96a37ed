// The one way the graphic assets start a download (images loaded from web addresses):
// the transport lives in a layer above, which installs its GET here at start-up. The
// default starts nothing and answers false.
#pragma once

#include "data/AsyncEvent.h"

#include <cstring>

using AssetHttpGetRoutine = bool (*)(const char* url, AsyncProcessRoutine process,
                                     AsyncCleanupRoutine cleanup, void* userData);
extern AssetHttpGetRoutine Asset_HttpGet;

// The bytes of a finished reply: null when the reply is empty.
const uint8_t* Asset_ReplyBytes(const HTTP_REQ_CONTEXT* record, uint32_t* size);

// Names starting "http://" or "https://" are loaded from the web, any other from a file.
inline bool Asset_IsWebAddress(const char* path)
{
    return std::strncmp(path, "http://", 7) == 0 || std::strncmp(path, "https://", 8) == 0;
}
