/*
 * Runs HTTP transfers on worker threads and hands the results back to the main thread through
 * asynchronous-event records. A request function fills a record and calls Start, which launches
 * RunWorker or leaves the record waiting when the worker table is full. The libcurl callbacks then
 * store headers and body in the record, and setting ended passes it back. UpdateRecord joins the
 * thread, frees its slot, marks the record finished and lets a waiting one start. The worker table
 * has no lock because only the main thread touches it.
 */
#include "services/http/HttpTransport.h"

#include "base/Console.h"
#include "base/MemoryManager.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace
{

enum HttpKind
{
    HTTP_KIND_GET,
    HTTP_KIND_POST,
    HTTP_KIND_GENERAL,
};

// One request, with everything its worker needs. The request fields are filled before the thread
// starts and not changed afterwards, so the worker reads them without a lock. The method stays
// empty for the GET and POST kinds; it is used for general requests.
struct HttpRecord : HTTP_REQ_CONTEXT
{
    HttpRecord(const char* url, HttpKind kind, AsyncProcessRoutine process, AsyncCleanupRoutine cleanup,
               void* userData)
        : HTTP_REQ_CONTEXT(url, HTTP_REPLY_BUFFER, process, cleanup, userData), kind(kind)
    {
    }
    ~HttpRecord() override;

    HttpKind kind;
    std::string method;
    std::string headerText;
    std::string body;

    std::thread worker;
    bool running = false; // main thread: in the worker table
    // Set by the worker as its last act. Being atomic, it also makes the worker's earlier writes
    // visible to the main thread once that reads true.
    std::atomic<bool> ended{false};
    std::atomic<bool> cancel{false};

    // Worker only until ended, then main thread.
    std::string error;
    std::string replyHeaders;
    bool responded = false;
    bool failed = false;
};

HttpRecord* Workers[HTTP_MAX_WORKERS];
int WorkerCount = 0;

void RemoveWorker(HttpRecord* record)
{
    for (int i = 0; i < WorkerCount; ++i)
        if (Workers[i] == record)
        {
            // The last worker fills the gap, so table order means nothing: removing slot 0 of 3
            // moves slot 2 there and leaves a count of 2.
            Workers[i] = Workers[--WorkerCount];
            Workers[WorkerCount] = nullptr;
            break;
        }
    // Keeps the destructor from removing a reaped record again.
    record->running = false;
}

HttpRecord::~HttpRecord()
{
    // The flag must be set before the join, or deleting a record would wait for the whole
    // transfer. The join must come before the members are destroyed, since the worker still writes
    // to them. It can block until libcurl next calls OnProgress.
    cancel = true;
    if (worker.joinable()) worker.join();
    if (running) RemoveWorker(this);
}

void SetError(HttpRecord* record, const char* operation, const char* text)
{
    // The first error wins. When OnBody refuses a large reply, its message stays in place of the
    // general write error that curl_easy_perform reports afterwards.
    if (!record->error.empty()) return;
    record->error = std::string(operation) + ": " + text;
    if (record->error.size() > 511) record->error.resize(511);
}

// ---- worker side ----

// The status, headers and length of the final response, once its first byte (or its end)
// is here.
void MarkResponse(HttpRecord* record, CURL* curl)
{
    // Runs once per request: OnBody calls it for every block, and RunWorker calls it for a reply
    // without a body.
    if (record->responded) return;
    record->responded = true;
    long code = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    record->m_status = int32_t(code);
    // Parsed from a copy because the parser receives a writable pointer; replyHeaders keeps the
    // text as received.
    std::string headers = record->replyHeaders;
    record->ParseResponseHeaders(headers.data());
    record->m_state = ASYNC_STATE_PROGRESS;
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
    {
        // Capped to fit 32 bits. A length of 3 GB becomes INT32_MAX, which is still above the
        // limit that OnBody tests. libcurl gives -1 for an unknown length, and the field is then
        // left alone.
        record->m_contentLength = int32_t(std::min<curl_off_t>(length, INT32_MAX));
        if (length > HTTP_REPLY_LIMIT) return; // refused by the first write
        // Reserving the announced size now spares OnBody repeated growth. A length of 131072 does
        // not fit the initial buffer with a byte to spare, so it grows to 131073.
        if (length >= record->m_receiveCapacity)
        {
            record->m_pReceive = static_cast<uint8_t*>(MEM_REALLOC(record->m_pReceive, size_t(length) + 1));
            record->m_receiveCapacity = int32_t(length) + 1;
        }
    }
}

struct WorkerContext
{
    HttpRecord* record;
    CURL* curl;
};

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* context = static_cast<WorkerContext*>(user);
    const size_t n = size * count;
    // A redirect's headers are replaced by those of the response that follows it.
    if (n >= 5 && std::memcmp(data, "HTTP/", 5) == 0) context->record->replyHeaders.clear();
    // Lines beyond 1 MiB of headers are dropped, but n is still returned, because any other count
    // would make libcurl abort the transfer.
    if (context->record->replyHeaders.size() + n <= 1024 * 1024)
        context->record->replyHeaders.append(data, n);
    return n;
}

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* context = static_cast<WorkerContext*>(user);
    HttpRecord* record = context->record;
    MarkResponse(record, context->curl);
    const size_t n = size * count;
    const int32_t have = record->m_bytesReceived;
    // Tests the announced length as well as the bytes so far, so a reply announced as too large
    // ends at its first block, and one of unknown length ends when it crosses the limit.
    if (record->m_contentLength > HTTP_REPLY_LIMIT || size_t(have) + n > size_t(HTTP_REPLY_LIMIT))
    {
        SetError(record, "InternetReadFile", "the reply is larger than the runner accepts");
        return 0; // ends the transfer
    }
    if (size_t(have) + n > size_t(record->m_receiveCapacity))
    {
        // Grows by half, or to what is needed if that is more. With 131072 bytes held and full and
        // 16384 arriving, half as much again is 196608, more than the 147457 needed. The cap of
        // one byte above the limit still fits, as the total was checked above.
        size_t grown = std::max(size_t(record->m_receiveCapacity) * 3 / 2, size_t(have) + n + 1);
        grown = std::min(grown, size_t(HTTP_REPLY_LIMIT) + 1);
        record->m_pReceive = static_cast<uint8_t*>(MEM_REALLOC(record->m_pReceive, grown));
        record->m_receiveCapacity = int32_t(grown);
    }
    std::memcpy(record->m_pReceive + have, data, n);
    record->m_bytesReceived = have + int32_t(n);
    return n;
}

// A nonzero return makes libcurl abort. It calls this during idle periods too, so a stalled
// transfer can also be cancelled.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<WorkerContext*>(user)->record->cancel ? 1 : 0;
}

// Builds the header list for one request. The caller owns it and must free it after the transfer,
// since libcurl keeps only the pointer. curl_slist_append copies each line, so the temporary
// strings may go.
curl_slist* HeaderLines(HttpRecord* record)
{
    curl_slist* lines = nullptr;
    bool contentType = false;
    auto add = [&lines](const std::string& line) { lines = curl_slist_append(lines, line.c_str()); };
    if (record->kind == HTTP_KIND_POST)
    {
        add("Content-Type: application/x-www-form-urlencoded");
        contentType = true;
    }
    // A record of the POST kind has an empty method and so gets this header too.
    if (record->kind != HTTP_KIND_GET && record->method != "GET") add("Accept: */*");
    // The caller's header text: one header per CR LF separated line, so none can carry
    // a line break into the request.
    const std::string& text = record->headerText;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        // Skips the empty piece between CR and LF. In "A: 1\r\nB: 2" the first line ends at 4, the
        // piece at 5 is empty, and the next line starts at 6.
        if (end > start)
        {
            const std::string line = text.substr(start, end - start);
            if (strncasecmp(line.c_str(), "Content-Type:", 13) == 0) contentType = true;
            add(line);
        }
        start = end + 1;
    }
    // A general request sends what the game gave, not the client library's form type.
    if (!contentType) add("Content-Type:");
    // A name with nothing after the colon tells libcurl to leave out its own header; without
    // Expect, a large body is sent without waiting for a 100 reply.
    add("Expect:");
    return lines;
}

// Body of the worker thread. It must not touch the worker table, and each way out has to set
// ended, or the record would hold its slot until it is deleted.
void RunWorker(HttpRecord* record)
{
    CURL* curl = curl_easy_init();
    if (!curl)
    {
        SetError(record, "InternetConnect", "the HTTP client could not be made");
        record->failed = true;
        record->m_status = 0;
        record->ended = true;
        return;
    }
    WorkerContext context{record, curl};
    char errorText[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_URL, record->m_pURL);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 16L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Kilnworks HTTP");
    // Keeps libcurl from using signals for timeouts, which does not work in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &context);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &context);
    // Progress calls are off by default; without this OnProgress would not run and cancel would
    // have no effect.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &context);

    const bool general = record->kind == HTTP_KIND_GENERAL;
    // Picks the libcurl mode by method and body. DELETE without a body is a plain transfer with
    // the method name replaced; PUT with a body goes through the POST path with its name replaced.
    // HEAD needs NOBODY, or libcurl would wait for a body that does not come.
    if (record->kind == HTTP_KIND_GET || (general && record->method == "GET" && record->body.empty()))
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    else if (general && record->method == "HEAD")
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    else if (general && record->body.empty() && record->method != "POST")
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, record->method.c_str());
    else
    {
        // The explicit size lets the body hold zero bytes. libcurl does not copy POSTFIELDS, so
        // record->body must stay unchanged until the transfer ends.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(record->body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, record->body.data());
        if (general && record->method != "POST")
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, record->method.c_str());
    }
    curl_slist* lines = HeaderLines(record);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, lines);

    record->m_state = general && record->method == "POST" ? HTTP_STATE_OPENED_POST : HTTP_STATE_OPENED;
    const CURLcode result = curl_easy_perform(curl);
    if (result != CURLE_OK)
    {
        // The operation name tells whether the failure came before the response or while its body
        // was being read.
        SetError(record, record->responded ? "InternetReadFile" : "HttpSendRequest",
                 errorText[0] ? errorText : curl_easy_strerror(result));
        record->failed = true;
    }
    // OnBody does not run for an empty reply, such as a 204 or the answer to HEAD, so its status
    // and headers are taken here.
    if (!record->responded && result == CURLE_OK) MarkResponse(record, curl);
    // No response at all: no status either, rather than the record's hopeful 200.
    if (!record->responded) record->m_status = 0;
    curl_slist_free_all(lines);
    curl_easy_cleanup(curl);
    // Must stay last: from here the main thread may join this worker and delete the record.
    record->ended = true;
}

// ---- main thread ----

void StartWaiting();

bool StartWorker(HttpRecord* record)
{
    if (WorkerCount >= HTTP_MAX_WORKERS) return false;
    // State and table entry are set before the thread starts, because the worker writes m_state
    // itself and a later write here could undo it.
    record->m_state = ASYNC_STATE_NEW;
    record->running = true;
    Workers[WorkerCount++] = record;
    record->worker = std::thread(RunWorker, record);
    return true;
}

// The pump's update of every request record: reaps an ended worker, and lets waiting
// requests take free workers.
void UpdateRecord(HTTP_REQ_CONTEXT* base)
{
    auto* record = static_cast<HttpRecord*>(base);
    if (record->running && record->ended)
    {
        // The worker has nothing left to do after setting ended, so this join hardly waits.
        record->worker.join();
        if (!record->error.empty()) DebugConsole->Output("HttpError:%s\n", record->error.c_str());
        RemoveWorker(record);
        record->m_state = ASYNC_STATE_FINISHED;
    }
    // Comes after the reaping so that a freed slot can be taken in the same step.
    if (WorkerCount < HTTP_MAX_WORKERS) StartWaiting();
}

void StartWaiting()
{
    // The list is newest first, so the last waiting record is the oldest.
    HttpRecord* oldest = nullptr;
    // The loop goes on past a match to reach the last one. Comparing m_pUpdate with UpdateRecord
    // singles out the records made here, which makes the cast valid. One record starts per call;
    // further free slots are filled as other records are updated.
    for (HTTP_REQ_CONTEXT* r = AsyncList; r; r = r->m_pNext)
        if (r->m_active && r->m_pUpdate == UpdateRecord &&
            (r->m_state == HTTP_STATE_WAIT || r->m_state == HTTP_STATE_WAIT_POST))
            oldest = static_cast<HttpRecord*>(r);
    if (oldest) StartWorker(oldest);
}

bool Start(HttpRecord* record)
{
    static std::once_flag once;
    // libcurl's global setup has to be done before the first worker makes a handle, and once for
    // the process.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // Needed for waiting records too, as StartWaiting recognises them by it.
    record->m_pUpdate = UpdateRecord;
    if (StartWorker(record)) return true;
    record->m_state = record->kind == HTTP_KIND_POST ? HTTP_STATE_WAIT_POST : HTTP_STATE_WAIT;
    return false;
}

bool TokenChar(unsigned char c)
{
    // Takes an unsigned char because isalnum is undefined for negative values. strchr also finds
    // the closing zero, so a caller must stop before it, as Http_MethodAllowed does.
    return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

} // namespace

bool Http_IsWebAddress(const char* url)
{
    return url && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

bool Http_HeaderNameAllowed(const char* name)
{
    return name && *name && std::strpbrk(name, "\r\n:") == nullptr;
}

// An empty value passes, unlike an empty name. A line break in a value would make HeaderLines
// split it into a second header.
bool Http_HeaderValueAllowed(const char* value)
{
    return value && std::strpbrk(value, "\r\n") == nullptr;
}

bool Http_MethodAllowed(const char* method)
{
    if (!method || !*method) return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(method); *p; ++p)
        if (!TokenChar(*p)) return false;
    return true;
}

bool HttpGet(const char* url, AsyncProcessRoutine process, AsyncCleanupRoutine cleanup, void* userData)
{
    return Start(new HttpRecord(url, HTTP_KIND_GET, process, cleanup, userData));
}

bool HttpPost(const char* url, const char* body, AsyncProcessRoutine process, AsyncCleanupRoutine cleanup,
              void* userData)
{
    auto* record = new HttpRecord(url, HTTP_KIND_POST, process, cleanup, userData);
    record->body = body ? body : "";
    // A body over the limit is cut to it, not refused, and the request is still sent.
    if (record->body.size() > size_t(HTTP_BODY_LIMIT)) record->body.resize(size_t(HTTP_BODY_LIMIT));
    return Start(record);
}

bool HttpRequest(const char* url, const char* method, const char* headerText, const void* body, size_t length,
                 AsyncProcessRoutine process, AsyncCleanupRoutine cleanup, void* userData)
{
    auto* record = new HttpRecord(url, HTTP_KIND_GENERAL, process, cleanup, userData);
    // The fields are filled before Start because the worker may read them at once. A null method
    // means GET, and the body is copied, so the caller's buffer may go after the return.
    record->method = method ? method : "GET";
    record->headerText = headerText ? headerText : "";
    if (body && length > 0)
        record->body.assign(static_cast<const char*>(body), std::min(length, size_t(HTTP_BODY_LIMIT)));
    return Start(record);
}

bool Http_TransferFailed(const HTTP_REQ_CONTEXT* record)
{
    // A record of another type gives false. An HTTP error status is no failure here: a 404 that
    // arrives whole leaves failed false.
    const auto* r = dynamic_cast<const HttpRecord*>(record);
    return r && r->failed;
}

int Http_RunningWorkers()
{
    // Counts occupied slots, including a worker that has ended but is not yet reaped by
    // UpdateRecord.
    return WorkerCount;
}
