// The HTTP built-ins of the file module (http_get, http_get_file, http_post_string,
// http_request) and the process routines that turn a finished request into its event map.

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "data/buffer/BufferTable.h"
#include "data/ds/DsMap.h"
#include "data/buffer/BufferBlock.h"
#include "data/file/LoadSave.h"
#include "runtime/BuiltinFunction.h"
#include "services/Services.h"
#include "services/http/HttpTransport.h"

#include <cstdint>
#include <iterator>
#include <string>

namespace
{

// All three process routines return this number and hand the id of their new map back through
// eventSlot, so the two always travel together.
constexpr int HTTP_EVENT = 62;

// Answers 0 only when the payload was delivered and the transfer itself succeeded. A complete
// transfer that brought no bytes therefore still gives -1 in the text and buffer routines, which
// pass wrote as false for an empty body.
int32_t Status(HTTP_REQ_CONTEXT* record, bool wrote)
{
    return wrote && !Http_TransferFailed(record) ? 0 : -1;
}

// Delivers the body as the "result" text. It goes over as a C string, so a reader of that text
// stops at the first zero byte of the body.
int32_t Http_ProcessText(HTTP_REQ_CONTEXT* record, void*, int32_t* eventSlot)
{
    const int32_t count = record->m_bytesReceived;
    // The received bytes carry a length rather than a terminator, so the copy is made by count.
    // Zero or a negative count becomes an empty string; cast directly, -1 would turn into a huge
    // size.
    const std::string text(reinterpret_cast<const char*>(record->m_pReceive), size_t(count > 0 ? count : 0));
    // The header map is published first because its id is stored as a number in the event map. In
    // the call below, 6 is the entry count, and each entry is a name, a number and a text, where a
    // null text leaves the number as the value.
    const int32_t headers = record->PublishHeaderMap();
    *eventSlot =
        CreateDsMap(6, "id", double(record->m_id), nullptr, "url", 0.0, record->m_pURL, "result", 0.0,
                    text.c_str(), "http_status", double(record->m_status.load()), nullptr, "response_headers",
                    double(headers), nullptr, "status", double(Status(record, count > 0)), nullptr);
    return HTTP_EVENT;
}

// The user data is the buffer's id, looked up again now: the game may have freed it.
int32_t Http_ProcessToBuffer(HTTP_REQ_CONTEXT* record, void* userData, int32_t* eventSlot)
{
    const int32_t count = record->m_bytesReceived;
    IBuffer* buffer = Buffer_Get(int(reinterpret_cast<intptr_t>(userData)));
    double position = 0;
    bool copied = false;
    // Three outcomes reach the map: a successful copy reports the new end position, a buffer that
    // got no bytes reports its unchanged position, and a missing buffer or failed copy reports 0.
    // Only the first can give status 0.
    if (buffer && count > 0)
    {
        // The body goes in at the buffer's current position, so data before it is kept.
        const int end = IBuffer_CopyFromMemory(buffer, record->m_pReceive, count, 0, count,
                                               buffer->m_Position, true, false, false);
        if (end >= 0)
        {
            // Moves the position behind the body, so the script's next write follows it. The same
            // number is reported as "result".
            buffer->Seek(0, end);
            position = end;
            copied = true;
        }
    }
    else if (buffer)
        position = buffer->m_Position;
    const int32_t headers = record->PublishHeaderMap();
    *eventSlot =
        CreateDsMap(8, "id", double(record->m_id), nullptr, "url", 0.0, record->m_pURL, "result", position,
                    nullptr, "http_status", double(record->m_status.load()), nullptr, "response_headers",
                    double(headers), nullptr, "contentLength", double(count), nullptr, "sizeDownloaded",
                    double(count), nullptr, "status", double(Status(record, copied)), nullptr);
    return HTTP_EVENT;
}

// Saves the body under the path in the user data and reports that path as "result", whether or not
// the write worked; "status" tells the two apart. The path text must stay alive until the map is
// built.
int32_t Http_ProcessToFile(HTTP_REQ_CONTEXT* record, void* userData, int32_t* eventSlot)
{
    const char* path = static_cast<const char*>(userData);
    const int32_t count = record->m_bytesReceived;
    // The transfer is tested first, so a failed download never reaches the write and cannot
    // replace an existing save file. An empty but successful body is still written, with the write
    // alone deciding the status.
    const bool wrote =
        !Http_TransferFailed(record) && LoadSave_WriteSaveFile(path, record->m_pReceive, count);
    const int32_t headers = record->PublishHeaderMap();
    *eventSlot =
        CreateDsMap(6, "id", double(record->m_id), nullptr, "url", 0.0, record->m_pURL, "result", 0.0, path,
                    "http_status", double(record->m_status.load()), nullptr, "response_headers",
                    double(headers), nullptr, "status", wrote ? 0.0 : -1.0, nullptr);
    return HTTP_EVENT;
}

// Releases the path that F_HttpGetFile duplicated with MEM_STRDUP, and clears the pointer so the
// record keeps no stale address.
void Http_FreePath(HTTP_REQ_CONTEXT* record)
{
    MEM_FREE(record->m_pUserData);
    record->m_pUserData = nullptr;
}

// The header lines of a ds_map: "key: value\r\n" per entry in map order. Entries that are
// not two texts, or that would break a line, are left out.
std::string Http_BuildHeaderText(int mapId)
{
    std::string text;
    const CDS_Map* map = DsMap_Get(mapId);
    // An unknown map means no extra headers, not a refused request.
    if (!map) return text;
    for (const DsMapNode* node = map->FirstNode(); node; node = map->NextNode(node))
    {
        const VMValue& key = node->entry->key;
        const VMValue& value = node->entry->value;
        // Skips numbers and other kinds silently, unlike refused texts, which are reported below.
        // A map with "Accept" set to "text/plain" and "X-Count" set to the number 3 gives just
        // "Accept: text/plain\r\n".
        if (!VMValue_IsString(&key) || !VMValue_IsString(&value)) continue;
        const char* name = VMValue_Text(&key);
        const char* content = VMValue_Text(&value);
        // A line break inside a name or value would end the line early and begin another header,
        // so the pair is dropped as a whole.
        if (!Http_HeaderNameAllowed(name) || !Http_HeaderValueAllowed(content ? content : ""))
        {
            DebugConsole->Output(
                "http_request: header %s refused: names and values may not hold line breaks\n",
                name ? name : "");
            continue;
        }
        text += name;
        text += ": ";
        text += content ? content : "";
        text += "\r\n";
    }
    return text;
}

// Only web addresses are requested; anything else (a non-text included) is null.
const char* WebAddress(const char* url)
{
    // Callers pass Arg_ReadText's answer straight in, so the check must answer false for null.
    return Http_IsWebAddress(url) ? url : nullptr;
}

void F_HttpGet(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* url = WebAddress(Arg_ReadText(args, 0));
    if (!url)
    {
        VMValue_SetReal(result, -1);
        return;
    }
    // The id is taken before the request starts, because starting one may advance the counter. The
    // script matches this number against "id" in the event map.
    VMValue_SetReal(result, AsyncIdCounter);
    HttpGet(url, Http_ProcessText, nullptr, nullptr);
}

void F_HttpGetFile(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* url = WebAddress(Arg_ReadText(args, 0));
    const char* name = Arg_ReadText(args, 1);
    const std::string path = name ? LoadSave_SavePath(name) : std::string();
    // An empty path covers both a name that is no text and one the save area does not resolve. The
    // test stands before the copy below, so a refused call allocates nothing.
    if (!url || path.empty())
    {
        VMValue_SetReal(result, -1);
        return;
    }
    VMValue_SetReal(result, AsyncIdCounter);
    // The request finishes after this function has returned and its local path is gone, hence the
    // heap copy. Http_FreePath goes along as the cleanup routine that releases it.
    HttpGet(url, Http_ProcessToFile, Http_FreePath, MEM_STRDUP(path.c_str()));
}

void F_HttpPostString(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* url = WebAddress(Arg_ReadText(args, 0));
    const char* body = Arg_ReadText(args, 1);
    // Only a missing text is refused; an empty one is posted as an empty body.
    if (!url || !body)
    {
        VMValue_SetReal(result, -1);
        return;
    }
    VMValue_SetReal(result, AsyncIdCounter);
    HttpPost(url, body, Http_ProcessText, nullptr, nullptr);
}

void F_HttpRequest(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* url = WebAddress(Arg_ReadText(args, 0));
    const char* method = Arg_ReadText(args, 1);
    if (!url || !Http_MethodAllowed(method))
    {
        VMValue_SetReal(result, -1);
        return;
    }
    const std::string headers = Http_BuildHeaderText(Arg_ReadRoundInt32Or(args, 2, -1));
    VMValue_SetReal(result, AsyncIdCounter);
    // The fourth argument is tried as a text first and as a buffer id second. A text's length is
    // measured up to its terminator, so bodies containing zero bytes have to come in a buffer.
    if (const char* body = Arg_ReadText(args, 3))
    {
        HttpRequest(url, method, headers.c_str(), body, std::char_traits<char>::length(body),
                    Http_ProcessText, nullptr, nullptr);
        return;
    }
    const int bufferId = Arg_ReadInt32Or(args, 3, -1);
    IBuffer* buffer = Buffer_Get(bufferId);
    // The position decides the buffer's role. At 12, its first 12 bytes are sent and the answer
    // arrives as text; at 0 there is nothing to send, and the same buffer receives the answer
    // instead.
    if (buffer && buffer->m_Position > 0)
    {
        // The bytes written so far are the body, zero bytes included.
        const int length = buffer->m_Position < buffer->m_Size ? buffer->m_Position : buffer->m_Size;
        // The length is held to the buffer's size: position 40 in a 32-byte buffer sends 32 bytes.
        HttpRequest(url, method, headers.c_str(), buffer->m_pData, size_t(length), Http_ProcessText, nullptr,
                    nullptr);
        return;
    }
    // The id itself is packed into the pointer argument. It owns no memory, so no cleanup routine
    // is passed.
    HttpRequest(url, method, headers.c_str(), nullptr, 0, Http_ProcessToBuffer, nullptr,
                reinterpret_cast<void*>(intptr_t(bufferId)));
}

// The routines ignore argc and index args directly, so the count in each row must cover the
// highest index its routine reads.
const BuiltinRow HttpRows[] = {
    {"http_get", F_HttpGet, 1},
    {"http_get_file", F_HttpGetFile, 2},
    {"http_post_string", F_HttpPostString, 2},
    {"http_request", F_HttpRequest, 4},
};
static_assert(std::size(HttpRows) == 4);

} // namespace

void InitHttpFunctions()
{
    BuiltinFunction_RegisterRows(HttpRows);
}
