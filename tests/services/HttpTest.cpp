// HTTP end to end: the built-ins against a server of the test's own on loopback, the
// events taken from the asynchronous list the way the step's pump takes them.

#include "LoopbackServer.h"

#include "base/Console.h"
#include "data/AsyncEvent.h"
#include "data/buffer/BufferTable.h"
#include "data/buffer/BufferBlock.h"
#include "data/ds/DsMap.h"
#include "runtime/Limits.h"
#include "services/Services.h"
#include "services/http/HttpTransport.h"

#include "support/AsyncPump.h"
#include "support/BuiltinCall.h"
#include "support/GameFolders.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Snapshot = std::map<std::string, std::string>; // reals as "%g" texts

// Drives the HTTP built-ins against a local server and checks both what the game is told and what
// went over the wire. A built-in returns a request id, a worker does the transfer, and the pump
// then raises events whose data sits in a map that is copied into plain strings while the event is
// being handled. Reals become text as well, with 17 significant digits, so a status of 200
// compares as "200". A request may raise several progress events with status 1 before its one
// final event. The fixture swaps in a function table of its own and frees the global lists and
// tables afterwards.
std::string Text(const VMValue& v)
{
    if (VMValue_IsString(&v)) return VMValue_Text(&v) ? VMValue_Text(&v) : "";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", VMValue_Number(&v));
    return buf;
}

Snapshot MapSnapshot(int id)
{
    Snapshot out;
    // An id without a map gives an empty snapshot, so a missing map shows up as failed comparisons
    // and not as a crash.
    const CDS_Map* map = DsMap_Get(id);
    for (const DsMapNode* n = map ? map->FirstNode() : nullptr; n; n = map->NextNode(n))
        out[Text(n->entry->key)] = Text(n->entry->value);
    return out;
}

struct Event
{
    Snapshot map;
    Snapshot headers;
};

// Drops the result of the send, which is enough for replies that go out in one piece; routes that
// send in several pieces call send themselves and stop when it fails.
void Send(const std::function<bool(const std::string&)>& send, const std::string& bytes)
{
    send(bytes);
}

// The routes of the test server.
void Serve(const LoopbackRequest& request, const std::function<bool(const std::string&)>& send)
{
    using R = CLoopbackServer;
    if (request.path == "/hello")
        Send(send, R::Reply(200, "OK", "hello world", "X-Test: yes\r\n"));
    else if (request.path == "/echo")
        Send(send, R::Reply(200, "OK", request.method + "|" + request.body));
    else if (request.path == "/binary")
        Send(send, R::Reply(200, "OK", std::string("a\0b\0c", 5)));
    else if (request.path == "/redirect")
        Send(send,
             "HTTP/1.1 302 Found\r\nLocation: /hello\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    else if (request.path == "/redirect-ftp")
        Send(send, "HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/x\r\nContent-Length: 0\r\nConnection: "
                   "close\r\n\r\n");
    else if (request.path == "/huge" || request.path == "/huge-unannounced")
    {
        // A whole reply one byte past the cap, with or without announcing its length: only
        // the cap can make it fail.
        const std::string length =
            request.path == "/huge" ? "Content-Length: " + std::to_string(HTTP_REPLY_LIMIT + 1) + "\r\n" : "";
        // The client may hang up as soon as it sees a length over the cap, and then there is
        // nobody left to send to.
        if (!send("HTTP/1.1 200 OK\r\n" + length + "Connection: close\r\n\r\n")) return;
        const std::string block(64 * 1024, 'x');
        int64_t left = int64_t(HTTP_REPLY_LIMIT) + 1;
        while (left > 0)
        {
            // The last block is cut to what is left, so the body is exactly one byte over the cap.
            const size_t n = size_t(std::min<int64_t>(left, int64_t(block.size())));
            if (!send(block.substr(0, n))) return;
            left -= int64_t(n);
        }
    }
    else if (request.path == "/slow")
    {
        // Three parts of ten bytes make up the 30 announced here, sent 150 ms apart so that
        // progress can be seen in between.
        if (!send("HTTP/1.1 200 OK\r\nContent-Length: 30\r\nConnection: close\r\n\r\n")) return;
        for (const char* part : {"0123456789", "abcdefghij", "ABCDEFGHIJ"})
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            if (!send(part)) return;
        }
    }
    else
        Send(send, R::Reply(404, "Not Found", "not here"));
}

class HttpTest : public ::testing::Test
{
  protected:
    HttpTest() : server(Serve)
    {
        // A proxy named in the environment could take the requests away from the loopback server.
        for (const char* var :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            unsetenv(var);
        saved = BuiltinTable;
        // An empty table takes the place of the shared one, so that only the HTTP functions are
        // registered in it.
        BuiltinTable = {nullptr, 0, 0};
        InitHttpFunctions();
    }
    ~HttpTest() override
    {
        AsyncList_FreeAll();
        Ds_FreeAll();
        Buffer_FreeAll();
        // Frees the test's own table, so it has to run before the saved one is put back.
        BuiltinFunction_FreeAll();
        BuiltinTable = saved;
    }

    // Pumps until the final event of id (or 15 s), keeping every event of id in order.
    std::vector<Event> Await(int id)
    {
        std::vector<Event> events;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        bool done = false;
        while (!done && std::chrono::steady_clock::now() < end)
        {
            AsyncPump_Run(
                [&](int subtype)
                {
                    EXPECT_EQ(subtype, 62);
                    Event e{MapSnapshot(AsyncLoadMap), {}};
                    // Events of other requests are dropped here, so requests running side by side
                    // cannot be awaited one after another with this method.
                    if (e.map["id"] != std::to_string(id)) return;
                    // The value is the id of a second map, which is copied now, during the event,
                    // along with the first.
                    if (e.map.count("response_headers"))
                        e.headers = MapSnapshot(std::atoi(e.map["response_headers"].c_str()));
                    // Status 1 means progress; any other value, including -1 for failure, ends the
                    // wait.
                    done = e.map["status"] != "1";
                    events.push_back(e);
                });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_TRUE(done) << "no final event for request " << id;
        return events;
    }
    Event Final(int id)
    {
        std::vector<Event> events = Await(id);
        // If nothing arrived, an empty event is returned, so the checks that follow fail on empty
        // texts instead of reading past the list.
        return events.empty() ? Event{} : events.back();
    }
    int Start(const char* name, const std::vector<CArg>& args)
    {
        // The built-in returns the request's id, or a negative number if it refused to start.
        const int id = int(CallBuiltin(name, args).Real());
        EXPECT_GE(id, 0) << name;
        return id;
    }

    CLoopbackServer server;
    BuiltinFunctionTable saved{};
};

TEST_F(HttpTest, GetPostRequestRedirectAndNotFound)
{
    const std::string hello = server.Url("/hello");
    Event get = Final(Start("http_get", {hello.c_str()}));
    EXPECT_EQ(get.map["url"], hello);
    EXPECT_EQ(get.map["http_status"], "200");
    EXPECT_EQ(get.map["result"], "hello world");
    EXPECT_EQ(get.map["status"], "0");
    EXPECT_EQ(get.headers["X-Test"], "yes");

    Event post = Final(Start("http_post_string", {server.Url("/echo").c_str(), "a=1&b=2"}));
    EXPECT_EQ(post.map["result"], "POST|a=1&b=2");

    const int headers = DsMap_Create();
    DsMap_AddString(headers, "X-One", "1");
    // The line break in the value would split it into a second header line, so the whole header
    // has to be left out.
    DsMap_AddString(headers, "X-Bad", "x\r\nInjected: yes");
    // Only string values are sent as headers; a real is passed over.
    DsMap_AddReal(headers, "X-Real", 5);
    Event put = Final(Start("http_request", {server.Url("/echo").c_str(), "PUT", headers, "payload"}));
    EXPECT_EQ(put.map["result"], "PUT|payload");

    Event moved = Final(Start("http_get", {server.Url("/redirect").c_str()}));
    EXPECT_EQ(moved.map["http_status"], "200");
    EXPECT_EQ(moved.map["result"], "hello world");
    // The event reports the address the game asked for, not the one the redirect led to.
    EXPECT_EQ(moved.map["url"], server.Url("/redirect"));

    Event missing = Final(Start("http_get", {server.Url("/missing").c_str()}));
    // A 404 is still a complete reply, so its status and body reach the game.
    EXPECT_EQ(missing.map["http_status"], "404");
    EXPECT_EQ(missing.map["result"], "not here");

    const std::vector<LoopbackRequest> seen = server.Requests();
    // Five requests were started, but the redirect was followed with a second one to /hello, which
    // makes six.
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_NE(seen[0].rawHeaders.find("User-Agent: Kilnworks HTTP\r\n"), std::string::npos);
    EXPECT_NE(seen[1].rawHeaders.find("Content-Type: application/x-www-form-urlencoded\r\n"),
              std::string::npos);
    EXPECT_NE(seen[2].rawHeaders.find("X-One: 1\r\n"), std::string::npos);
    EXPECT_EQ(seen[2].rawHeaders.find("Injected"), std::string::npos);
    EXPECT_EQ(seen[2].rawHeaders.find("X-Bad"), std::string::npos);
    EXPECT_EQ(seen[2].rawHeaders.find("X-Real"), std::string::npos);
    // The form type belongs to http_post_string; http_request adds no content type of its own.
    EXPECT_EQ(seen[2].rawHeaders.find("Content-Type"), std::string::npos);
}

// Only http and https, on the first request and on every redirect; a method that is not one
// token never reaches the wire.
TEST_F(HttpTest, RefusedSchemesAndMethods)
{
    const int before = AsyncIdCounter;
    for (const char* url : {"ftp://127.0.0.1/x", "file:///etc/passwd", "HTTP://127.0.0.1/", "gopher://x", ""})
        EXPECT_EQ(CallBuiltin("http_get", {url}).Real(), -1) << url;
    // A number given as the address is refused, not turned into text.
    EXPECT_EQ(CallBuiltin("http_get", {3}).Real(), -1);
    EXPECT_EQ(
        CallBuiltin("http_request", {server.Url("/echo").c_str(), "GET / HTTP/1.1\r\nX: y", -1, ""}).Real(),
        -1);
    // A refusal happens before anything is queued: no id is used up and the list stays empty.
    EXPECT_EQ(AsyncIdCounter, before);
    EXPECT_EQ(AsyncList, nullptr);

    Event ftp = Final(Start("http_get", {server.Url("/redirect-ftp").c_str()}));
    // The first address is fine, so the request starts and gets an id; the failure comes only when
    // the redirect names ftp.
    EXPECT_EQ(ftp.map["status"], "-1");
    EXPECT_EQ(ftp.map["result"], "");
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(HttpTest, SelfSignedCertificateIsRefused)
{
    ScratchFolder folder;
    CSelfSignedServer tls(folder.Path());
    ASSERT_TRUE(tls.Ready());
    Event e = Final(Start("http_get", {("https://localhost:" + std::to_string(tls.Port()) + "/").c_str()}));
    EXPECT_EQ(e.map["status"], "-1");
    // The connection fails before any HTTP reply is read, so there is no status code to report.
    EXPECT_EQ(e.map["http_status"], "0");
    EXPECT_EQ(e.map["result"], "");
}

// A reply that arrives in pieces raises progress events (status 1, growing counts) and then
// its one final event, in that order.
TEST_F(HttpTest, SlowReplyEventsInOrder)
{
    std::vector<Event> events = Await(Start("http_get", {server.Url("/slow").c_str()}));
    ASSERT_GE(events.size(), 2u);
    double last = -1;
    // Leaves out the last event, which is the final one and is checked separately.
    for (size_t i = 0; i + 1 < events.size(); ++i)
    {
        EXPECT_EQ(events[i].map["status"], "1");
        EXPECT_EQ(events[i].map["contentLength"], "30");
        const double size = std::atof(events[i].map["sizeDownloaded"].c_str());
        // Equal counts are allowed, since two progress events may report the same amount.
        EXPECT_GE(size, last);
        last = size;
    }
    EXPECT_EQ(events.back().map["status"], "0");
    EXPECT_EQ(events.back().map["result"], "0123456789abcdefghijABCDEFGHIJ");
}

// Nine at once: eight run, the ninth waits and starts when one ends; all nine arrive.
TEST_F(HttpTest, NinthRequestWaitsForAWorker)
{
    std::vector<int> ids;
    for (int i = 0; i < 9; ++i)
        ids.push_back(Start("http_get", {server.Url("/slow").c_str()}));
    // Each reply takes about 450 ms, so none of the first eight should have ended yet.
    EXPECT_EQ(Http_RunningWorkers(), 8);
    // New requests go to the head of the list, so the head is the ninth one, still waiting.
    EXPECT_EQ(AsyncList->m_state.load(), int32_t(HTTP_STATE_WAIT)); // newest first
    std::map<std::string, std::string> results;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (results.size() < ids.size() && std::chrono::steady_clock::now() < end)
    {
        // Pumps directly instead of using Await, which would throw away the final events of the
        // other requests.
        AsyncPump_Run(
            [&](int)
            {
                Snapshot map = MapSnapshot(AsyncLoadMap);
                if (map["status"] != "1") results[map["id"]] = map["result"];
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int id : ids)
        EXPECT_EQ(results[std::to_string(id)], "0123456789abcdefghijABCDEFGHIJ") << id;
    // With the ninth finished as well, its worker and the other eight must have been given back.
    EXPECT_EQ(Http_RunningWorkers(), 0);
}

TEST_F(HttpTest, ReplyIntoBufferAndSizeCap)
{
    // Four bytes are one fewer than the reply, so the buffer has to grow to take it.
    const int buffer = Buffer_Create(4, 1, 1);
    Event e = Final(Start("http_request", {server.Url("/binary").c_str(), "GET", -1, buffer}));
    // With a buffer as the target, the result is the number of bytes received, and the body itself
    // is in the buffer.
    EXPECT_EQ(e.map["result"], "5");
    EXPECT_EQ(e.map["contentLength"], "5");
    EXPECT_EQ(e.map["sizeDownloaded"], "5");
    EXPECT_EQ(e.map["status"], "0");
    IBuffer* b = Buffer_Get(buffer);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->m_pData), 5), std::string("a\0b\0c", 5));

    for (const char* path : {"/huge", "/huge-unannounced"})
    {
        // A new capture for each path, so the message of the first cannot satisfy the check for
        // the second.
        CConsoleCapture log(DebugConsole);
        Event huge = Final(Start("http_get", {server.Url(path).c_str()}));
        EXPECT_EQ(huge.map["status"], "-1") << path;
        EXPECT_NE(log.Text().find("HttpError:InternetReadFile: the reply is larger than the runner accepts"),
                  std::string::npos)
            << path;
    }
}

// A header map or body of another kind names no map and no buffer: id 0 is a real one.
TEST_F(HttpTest, ArgumentsOfOtherKindsNameNoMapOrBuffer)
{
    const int map = DsMap_Create();
    // The test means something only if the ids are 0, the number that a careless conversion of "0"
    // or undefined would give.
    ASSERT_EQ(map, 0);
    DsMap_AddString(map, "X-Zero", "0");
    const int buffer = Buffer_Create(4, 1, 1);
    ASSERT_EQ(buffer, 0);
    VMValue undefined{};
    undefined.kind = VALUE_UNDEFINED;
    Event e = Final(Start("http_request", {server.Url("/binary").c_str(), "GET", "0", CArg(undefined)}));
    // The request does go out, as the server's count below shows, but it ends as a failure and the
    // real buffer 0 is not written to.
    EXPECT_EQ(e.map["status"], "-1");
    EXPECT_EQ(Buffer_Get(buffer)->m_Position, 0);
    const std::vector<LoopbackRequest> seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].rawHeaders.find("X-Zero"), std::string::npos);
}

TEST_F(HttpTest, GetFileWritesIntoTheSaveArea)
{
    CGameFolders folders;
    Event e = Final(Start("http_get_file", {server.Url("/hello").c_str(), "down/page.txt"}));
    EXPECT_EQ(e.map["status"], "0");
    // The result is the full path of the file; the missing folder "down" was made on the way.
    EXPECT_EQ(e.map["result"], folders.root / "save/down/page.txt");
    EXPECT_EQ(ScratchFolder::Read(folders.root / "save/down/page.txt"), "hello world");
    // An absolute path outside the save area is refused at once, so no request is started.
    EXPECT_EQ(CallBuiltin("http_get_file", {server.Url("/hello").c_str(), "/etc/evil"}).Real(), -1);
}

} // namespace
