// The socket table, servers and framing on loopback: the runner's own sockets against peers
// made with plain POSIX sockets in the test, and against each other in one table.
#include "base/Console.h"
#include "data/AsyncEvent.h"
#include "data/buffer/BufferTable.h"
#include "data/ds/DsCommon.h"
#include "data/ds/DsMap.h"
#include "host/ProcessSettings.h"
#include "services/net/Network.h"

#include "support/BuiltinCall.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Drives the networking built-ins over loopback on a single thread and checks the events they
// raise. The fixture registers the built-ins into an emptied table and installs Capture as the
// event runner. Network_Poll, pumped by PollUntil, then raises events that Capture copies out of
// the shared async map into Events, before handing each to the optional OnEvent hook. CPeer plays
// the outside client with plain sockets. Since nothing else pumps the runner, a test that waits
// for an answer from it has to wait through PollUntil, or through the CPeer waits built on it.
void InitNetworkFunctions();

namespace
{

// A copy of one event taken while it is raised, because the map is cleared for the next event and
// the data buffer is gone once the event ends. Fields the event kind does not carry keep their
// defaults: socket stays -1 for data, buffer stays -1 for the others.
struct NetEvent
{
    // The tests see type 1 for a client that logged in, 2 for one that left and 3 for data.
    int type = 0, id = -1, socket = -1, port = 0, buffer = -1, size = 0;
    std::string ip, payload;
    int mapId = -1;
};

// Oldest first, filled by Capture and emptied by the fixture's constructor. A predicate that reads
// back() needs at least one event recorded beforehand.
std::vector<NetEvent> Events;
// Called from inside Capture, so whatever it destroys disappears while the network code is still
// in the middle of raising the event.
std::function<void(const NetEvent&)> OnEvent;

// The key is a temporary value that must be freed here, while the entry found stays the map's own.
// A missing key or a value of another kind gives -999, which stands apart from the -1 defaults of
// NetEvent.
double MapReal(CDS_Map* map, const char* key)
{
    VMValue k{};
    VMValue_SetString(&k, key);
    DsMapEntry* e = map->Find(&k);
    VMValue_Free(&k);
    return e && (e->value.kind & VALUE_KIND_MASK) == VALUE_REAL ? e->value.real : -999;
}

// A missing key, another kind and a null string all read as the empty string, so this cannot tell
// an absent entry from an empty one.
std::string MapText(CDS_Map* map, const char* key)
{
    VMValue k{};
    VMValue_SetString(&k, key);
    DsMapEntry* e = map->Find(&k);
    VMValue_Free(&k);
    return e && (e->value.kind & VALUE_KIND_MASK) == VALUE_STRING && e->value.str ? e->value.str : "";
}

// AsyncLoadMap must name a live map for the length of the event. If it does not, the assertion
// leaves this function and the event is not recorded.
void Capture(bool dataEvent)
{
    CDS_Map* map = DsMap_Get(AsyncLoadMap);
    ASSERT_NE(map, nullptr);
    NetEvent e;
    e.mapId = AsyncLoadMap;
    e.type = int(MapReal(map, "type"));
    e.id = int(MapReal(map, "id"));
    e.port = int(MapReal(map, "port"));
    e.ip = MapText(map, "ip");
    EXPECT_EQ(dataEvent, e.type == 3);
    if (dataEvent)
    {
        e.buffer = int(MapReal(map, "buffer"));
        e.size = int(MapReal(map, "size"));
        IBuffer* b = Buffer_Get(e.buffer);
        EXPECT_NE(b, nullptr);
        // Copied by length rather than up to a zero byte, so binary payloads arrive whole.
        if (b) e.payload.assign(reinterpret_cast<const char*>(b->m_pData), size_t(b->m_Size));
        // The exact entry count catches keys left over from the previous event in the reused map:
        // type, id, port and ip, plus buffer and size here, or plus socket in the other branch.
        EXPECT_EQ(map->Size(), 6);
    }
    else
    {
        e.socket = int(MapReal(map, "socket"));
        EXPECT_EQ(map->Size(), 5);
    }
    // Recorded before the hook runs, so a handler already finds its own event in Events. The hook
    // gets the local copy, which stays valid even if Events grows meanwhile.
    Events.push_back(e);
    if (OnEvent) OnEvent(e);
}

// Builds a new list on each call, so a polling predicate sees events that came in since the last
// look. Take a copy of an element, not a reference into the returned list.
std::vector<NetEvent> OfType(int type)
{
    std::vector<NetEvent> out;
    for (const NetEvent& e : Events)
        if (e.type == type) out.push_back(e);
    return out;
}

// Binds to port 0 on loopback, which makes the system pick an unused port, reads the number back
// and closes the socket so that the runner can bind it. The type matters because TCP and UDP ports
// are separate sets.
int FreePort(int type)
{
    int fd = socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

// Runs the network poll until done answers true or two seconds pass.
bool PollUntil(const std::function<bool()>& done, int ms = 2000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition is tested before the first poll, so one that already holds returns without
    // touching the network. A condition that is constantly false turns this into a pump for a
    // fixed time, which several tests use with 20 ms and an ignored result.
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end) return false;
        Network_Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Builds the header as three 32-bit words: the tag, the header's own size 12, and the payload
// length. "hello" therefore becomes 12 + 5 = 17 bytes.
std::string Framed(const std::string& payload)
{
    std::string out(12, '\0');
    const uint32_t words[3] = {PACKET_TAG, 12, uint32_t(payload.size())};
    memcpy(out.data(), words, 12);
    return out + payload;
}

// A TCP peer that is not this runner.
struct CPeer
{
    int fd = -1;
    // Bytes received and not yet cleared; the waits below count from its start, not from the
    // moment they are called.
    std::string in;

    // The kernel completes a loopback connection to a listening socket by itself, so this blocking
    // connect needs no Network_Poll. The runner learns of the peer at a later poll.
    explicit CPeer(int port)
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    }
    // Closing the descriptor is also how a test makes the client leave, as the limit test does by
    // resetting its pointer.
    ~CPeer()
    {
        if (fd >= 0) close(fd);
    }
    // A copy would close the same descriptor twice.
    CPeer(const CPeer&) = delete;
    CPeer& operator=(const CPeer&) = delete;

    void Send(const std::string& bytes)
    {
        // MSG_NOSIGNAL turns a send on a closed connection into a failed assertion instead of a
        // signal that ends the process. Nothing polls the runner during this blocking call, so the
        // bytes must fit into the socket buffers.
        ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // Takes what arrived; false once the runner closed the connection.
    bool Drain()
    {
        char chunk[4096];
        for (;;)
        {
            // Zero means the other side closed in order. A negative result, normally nothing
            // waiting yet, counts as still open.
            const ssize_t n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0)
                in.append(chunk, size_t(n));
            else
                return n < 0;
        }
    }
    bool WaitFor(size_t count)
    {
        // A closed connection ends the wait early, so the size is tested again afterwards: closing
        // with too few bytes is a failure.
        return PollUntil([&] { return !Drain() || in.size() >= count; }) && in.size() >= count;
    }
    bool WaitClosed()
    {
        return PollUntil([&] { return !Drain(); });
    }
    // The greeting exchange, as a client of this runner makes it.
    void LogIn()
    {
        // Once this exchange is through, the connect event has been raised, and tests look for it
        // directly after LogIn without another poll.
        ASSERT_TRUE(WaitFor(NET_GREETING_SIZE));
        EXPECT_EQ(memcmp(in.data(), NetGreeting, NET_GREETING_SIZE), 0);
        uint8_t login[NET_LOGIN_SIZE], answer[NET_ANSWER_SIZE];
        Net_LoginReply(login);
        Net_LoginAnswer(answer);
        Send(std::string(reinterpret_cast<char*>(login), sizeof login));
        // The greeting is still in the buffer, so the count covers both messages and the answer is
        // compared from behind the greeting.
        ASSERT_TRUE(WaitFor(NET_GREETING_SIZE + NET_ANSWER_SIZE));
        EXPECT_EQ(memcmp(in.data() + NET_GREETING_SIZE, answer, NET_ANSWER_SIZE), 0);
        // Later checks of the buffer then start with the first byte after the login.
        in.clear();
    }
};

class NetworkTest : public ::testing::Test
{
  protected:
    NetworkTest()
    {
        // The table is process-wide, so it is set aside and emptied; the test then sees just the
        // functions registered here.
        saved = BuiltinTable;
        BuiltinTable = {nullptr, 0, 0};
        InitNetworkFunctions();
        Network_SetEventRunner(Capture);
        Events.clear();
        OnEvent = nullptr;
    }
    ~NetworkTest() override
    {
        Network_Shutdown();
        Network_SetEventRunner(nullptr);
        // The time limit and the broadcast address outlive a test, so what one test changed is put
        // back for the next.
        Network_SetLoginTimeLimitMs(5000);
        Network_SetBroadcastAddress("255.255.255.255");
        OnEvent = nullptr;
        Buffer_FreeAll();
        Ds_FreeAll();
        // Has to run while the test's own table is still current; restoring first would aim it at
        // the saved table.
        BuiltinFunction_FreeAll();
        BuiltinTable = saved;
    }

    // Type 0 is TCP and 1 is UDP. A failed creation is reported but its negative id is still
    // returned.
    int Server(int type, int port, int maxClients)
    {
        const int id = int(CallBuiltin("network_create_server", {type, port, maxClients}).Real());
        EXPECT_GE(id, 0);
        return id;
    }
    // The caller does not free the buffer; the fixture's destructor releases it with the rest.
    int BufferOf(const std::string& bytes)
    {
        const int id = Buffer_Create(int(bytes.size()), 0, 1);
        memcpy(Buffer_Get(id)->m_pData, bytes.data(), bytes.size());
        return id;
    }

    BuiltinFunctionTable saved{};
};

// Two sockets of one table: network_connect greets through the server's poll, packets go
// both ways with the event fields, and the destroyed client disconnects.
TEST_F(NetworkTest, ConnectExchangeAndDisconnectInOneGame)
{
    const int port = FreePort(SOCK_STREAM);
    const int server = Server(0, port, 4);
    const int client = int(CallBuiltin("network_create_socket", {0}).Real());
    ASSERT_GE(client, 0);
    ASSERT_EQ(CallBuiltin("network_connect", {client, "localhost", port}).Real(), 0);
    // Checked without a further poll: the connect call itself keeps the server polled until the
    // login is done, so the event is already there when it returns.
    ASSERT_EQ(OfType(1).size(), 1u);
    const NetEvent connected = OfType(1)[0];
    EXPECT_EQ(connected.id, server);
    EXPECT_EQ(connected.port, port); // the server's port, not the client's
    EXPECT_EQ(connected.ip, "127.0.0.1");
    const int accepted = connected.socket;
    EXPECT_NE(accepted, client);
    EXPECT_NE(accepted, server);

    // The answer counts the header too: 12 + 5 = 17.
    EXPECT_EQ(CallBuiltin("network_send_packet", {client, BufferOf("hello"), 5}).Real(), 17);
    ASSERT_TRUE(PollUntil([] { return !Events.empty() && Events.back().type == 3; }));
    EXPECT_EQ(Events.back().id, accepted);
    EXPECT_EQ(Events.back().payload, "hello");
    EXPECT_EQ(Events.back().size, 5);
    EXPECT_EQ(Events.back().port, port);
    // The event's buffer lives only during the event.
    EXPECT_EQ(Buffer_Get(Events.back().buffer), nullptr);

    // A size beyond the buffer sends only what it holds.
    EXPECT_EQ(CallBuiltin("network_send_packet", {accepted, BufferOf("back"), 1000}).Real(), 16);
    // Both the type and the text are tested because the last event is still the "hello" data until
    // the reply arrives.
    ASSERT_TRUE(PollUntil([] { return Events.back().type == 3 && Events.back().payload == "back"; }));
    EXPECT_EQ(Events.back().id, client);
    EXPECT_EQ(Events.back().port, port);

    // The map is the one map of every networking event, cleared each time.
    for (const NetEvent& e : Events)
        EXPECT_EQ(e.mapId, Events[0].mapId);

    // Destroying answers -1 even for a live socket, so the result says nothing about success.
    EXPECT_EQ(CallBuiltin("network_destroy", {client}).Real(), -1);
    ASSERT_TRUE(PollUntil([] { return Events.back().type == 2; }));
    EXPECT_EQ(Events.back().socket, accepted);
    EXPECT_EQ(Events.back().id, server);
    // By the time the disconnect event has been seen, the accepted socket's slot is free again.
    EXPECT_EQ(SocketTable_Get(accepted), nullptr);
}

// The receive path of a framed connection, case by case; each case runs on a fresh client.
TEST_F(NetworkTest, FramingOfTheStream)
{
    const int port = FreePort(SOCK_STREAM);
    Server(0, port, 8);
    const std::string big(100000, 'x');
    struct Case
    {
        const char* name;
        std::vector<std::string> sends; // sent with polls between them
        // The data events expected, in order. An empty frame raises none. In the last case the
        // header announces 3 bytes but 6 follow, so "abc" ends the frame and "def" comes through
        // as unframed data.
        std::vector<std::string> payloads;
    } cases[] = {
        {"two back to back", {Framed("one") + Framed("two")}, {"one", "two"}},
        {"empty payload holds nothing up", {Framed("") + Framed("after")}, {"after"}},
        {"header split across sends", {Framed("split").substr(0, 5), Framed("split").substr(5)}, {"split"}},
        {"payload split across sends",
         {Framed("payload").substr(0, 14), Framed("payload").substr(14)},
         {"payload"}},
        {"large payload", {Framed(big)}, {big}},
        {"unframed bytes pass through", {std::string("raw data")}, {"raw data"}},
        {"a header that announces less keeps the rest",
         {Framed("abc").substr(0, 12) + "abcdef"},
         {"abc", "def"}},
    };
    // The seven cases fit into the server's eight places even if an earlier peer's departure has
    // not been noticed yet.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The previous peer's disconnect may still arrive during this case, which is why the
        // checks filter by type instead of counting all events.
        Events.clear();
        CPeer peer(port);
        peer.LogIn();
        ASSERT_EQ(OfType(1).size(), 1u);
        for (const std::string& s : c.sends)
        {
            peer.Send(s);
            // Gives the runner time to read this piece alone. Without the pause the next piece
            // could join it in the kernel and the split would not be tested.
            PollUntil([] { return false; }, 20);
        }
        ASSERT_TRUE(PollUntil([&] { return OfType(3).size() >= c.payloads.size(); }));
        // Waits a little longer so that a surplus event would show up in the count below.
        PollUntil([] { return false; }, 20);
        const std::vector<NetEvent> data = OfType(3);
        ASSERT_EQ(data.size(), c.payloads.size());
        for (size_t i = 0; i < data.size(); ++i)
        {
            EXPECT_EQ(data[i].payload, c.payloads[i]) << i;
            EXPECT_EQ(data[i].id, OfType(1)[0].socket);
        }
    }
}

// Peers that break the rules are dropped, and the server goes on serving others.
TEST_F(NetworkTest, MisbehavingPeersAreDropped)
{
    const int port = FreePort(SOCK_STREAM);
    Server(0, port, 2);
    // Shortened from the 5000 ms that the fixture restores, so that silent peers are dropped
    // within the two seconds PollUntil allows.
    Network_SetLoginTimeLimitMs(200);
    {
        SCOPED_TRACE("a frame larger than the limit");
        CPeer peer(port);
        peer.LogIn();
        std::string header = Framed("");
        // Large but still positive as a signed 32-bit number, so it is the size limit that has to
        // refuse it. It goes to offset 8, the length word of the header.
        const uint32_t huge = 0x7ffffff0;
        memcpy(header.data() + 8, &huge, 4);
        peer.Send(header + "some");
        EXPECT_TRUE(peer.WaitClosed());
        // This peer had logged in, so its removal raises a disconnect event; the peers below never
        // log in.
        ASSERT_EQ(OfType(2).size(), 1u);
        EXPECT_TRUE(OfType(3).empty());
    }
    {
        SCOPED_TRACE("garbage in place of the login");
        CConsoleCapture out(DebugConsole);
        CPeer peer(port);
        ASSERT_TRUE(peer.WaitFor(NET_GREETING_SIZE));
        peer.Send(Framed("not a login"));
        EXPECT_TRUE(peer.WaitClosed());
        EXPECT_NE(out.Text().find("ERROR: login failed\n"), std::string::npos);
    }
    {
        SCOPED_TRACE("nothing at all");
        // Two silent peers would fill a two-client server if a connection took a place before its
        // login.
        CPeer silent(port);
        CPeer second(port);
        EXPECT_TRUE(silent.WaitClosed());
        EXPECT_TRUE(second.WaitClosed());
    }
    // Only the first peer ever held a slot; the server still takes a client.
    EXPECT_EQ(OfType(1).size(), 1u);
    CPeer good(port);
    good.LogIn();
    EXPECT_EQ(OfType(1).size(), 2u);
    good.Send(Framed("still here"));
    ASSERT_TRUE(PollUntil([] { return !OfType(3).empty(); }));
    EXPECT_EQ(OfType(3)[0].payload, "still here");
}

// A full server answers "KW:BYE" and closes; a freed place takes the next client.
TEST_F(NetworkTest, ClientLimitRefusesTheNextClient)
{
    const int port = FreePort(SOCK_STREAM);
    Server(0, port, 1);
    // Held by pointer so that the client can leave in the middle of the test.
    auto first = std::make_unique<CPeer>(port);
    first->LogIn();
    ASSERT_EQ(OfType(1).size(), 1u);

    const int other = int(CallBuiltin("network_create_socket", {0}).Real());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CallBuiltin("network_connect", {other, "127.0.0.1", port}).Real(), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)); // not the 5 s wait
    CPeer refused(port);
    ASSERT_TRUE(PollUntil([&] { return !refused.Drain(); }));
    // The whole text is compared, so a greeting sent before the refusal would fail here.
    EXPECT_EQ(refused.in, "KW:BYE");
    EXPECT_EQ(OfType(1).size(), 1u);

    first.reset();
    // The place is freed when a poll notices the closed connection, so this has to happen before
    // the next client connects.
    ASSERT_TRUE(PollUntil([] { return !OfType(2).empty(); }));
    CPeer next(port);
    next.LogIn();
    EXPECT_EQ(OfType(1).size(), 2u);
}

// An event handler that destroys the socket, or the server, that raised the event.
TEST_F(NetworkTest, HandlersMayDestroyWhatRaisedTheEvent)
{
    const int port = FreePort(SOCK_STREAM);
    const int server = Server(0, port, 4);
    CPeer peer(port);
    peer.LogIn();
    OnEvent = [](const NetEvent& e)
    {
        if (e.type == 3) Network_DestroySocket(e.id);
    };
    // Both frames go out in one send, so the second is likely already with the runner when the
    // handler destroys the socket; it must not raise an event any more.
    peer.Send(Framed("a") + Framed("b"));
    EXPECT_TRUE(peer.WaitClosed());
    EXPECT_EQ(OfType(3).size(), 1u);

    CPeer second(port);
    OnEvent = [server](const NetEvent& e)
    {
        if (e.type == 1) Network_DestroySocket(server);
    };
    // The server disappears during the connect event, yet the login answer must still reach the
    // peer for LogIn to succeed.
    second.LogIn();
    PollUntil([] { return false; }, 20);
    EXPECT_EQ(SocketTable_Get(server), nullptr);
    // The accepted client keeps its slot until it is destroyed itself.
    EXPECT_NE(SocketTable_Get(OfType(1).back().socket), nullptr);
}

// UDP: a server's datagrams with their sender, framed ones without the header; sends to a
// peer framed; broadcasts unframed to the address set.
TEST_F(NetworkTest, DatagramsAndBroadcast)
{
    const int port = FreePort(SOCK_DGRAM);
    const int server = Server(1, port, 1);
    int peer = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(uint16_t(port));
    for (const std::string& d : {Framed("framed"), std::string("plain")})
        sendto(peer, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ASSERT_TRUE(PollUntil([] { return Events.size() >= 2; }));
    sockaddr_in self{};
    socklen_t n = sizeof self;
    // The peer was never bound explicitly; its first sendto gave it a port, so the number can be
    // read only after sending.
    getsockname(peer, reinterpret_cast<sockaddr*>(&self), &n);
    EXPECT_EQ(Events[0].payload, "framed");
    EXPECT_EQ(Events[1].payload, "plain");
    for (const NetEvent& e : Events)
    {
        // UDP has no accepted socket, so the id is the server's own. The port is the sender's,
        // unlike TCP, where it is the server's.
        EXPECT_EQ(e.id, server);
        EXPECT_EQ(e.ip, "127.0.0.1");
        EXPECT_EQ(e.port, ntohs(self.sin_port));
    }

    // A reply from the server's own socket reaches the sender framed.
    EXPECT_EQ(
        CallBuiltin("network_send_udp", {server, "127.0.0.1", int(ntohs(self.sin_port)), BufferOf("pong"), 4})
            .Real(),
        0);
    char got[64];
    pollfd p{peer, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    // One datagram holds header and payload together: 12 + 4 = 16.
    ASSERT_EQ(recv(peer, got, sizeof got, 0), 16);
    EXPECT_EQ(std::string(got, 16), Framed("pong"));

    // A plain UDP socket broadcasts unframed to the loopback broadcast address.
    ASSERT_TRUE(Network_SetBroadcastAddress("127.255.255.255"));
    const int listen = socket(AF_INET, SOCK_DGRAM, 0);
    const int on = 1;
    setsockopt(listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(uint16_t(FreePort(SOCK_DGRAM)));
    ASSERT_EQ(bind(listen, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    const int udp = int(CallBuiltin("network_create_socket", {1}).Real());
    EXPECT_EQ(
        CallBuiltin("network_send_broadcast", {udp, int(ntohs(any.sin_port)), BufferOf("hi all"), 6}).Real(),
        0);
    pollfd b{listen, POLLIN, 0};
    ASSERT_EQ(poll(&b, 1, 2000), 1);
    ASSERT_EQ(recv(listen, got, sizeof got, 0), 6);
    EXPECT_EQ(std::string(got, 6), "hi all");
    close(listen);
    close(peer);
}

// "-networkdebug" dumps what is sent and received, sixteen bytes a line.
TEST_F(NetworkTest, NetworkDebugDumpsTheBytes)
{
    const int port = FreePort(SOCK_STREAM);
    Server(0, port, 1);
    CPeer peer(port);
    // Logging in before the capture and the flag keeps the handshake out of the dump.
    peer.LogIn();
    CConsoleCapture out(DebugConsole);
    NetworkDebug = true;
    peer.Send(Framed("Hi there, 17 byte"));
    // Kept in a variable and asserted after the flag is off again, because a failed assertion
    // returns at once and would leave the dump on for later tests.
    const bool got = PollUntil([] { return !OfType(3).empty(); });
    EXPECT_EQ(CallBuiltin("network_send_packet", {OfType(1)[0].socket, BufferOf("ok"), 2}).Real(), 14);
    NetworkDebug = false;
    ASSERT_TRUE(got);
    const std::string text = out.Text();
    // 12 + 17 = 29 bytes make one line of sixteen and one of thirteen. The length word reads 11
    // hex, which is 17, and the space and comma show as dots in the text column.
    EXPECT_NE(
        text.find("RCV : 00000000 ::  de c0 ad de 0c 00 00 00 11 00 00 00 48 69 20 74\t . . . . . . . . . . "
                  ". . H i . "
                  "t\n00000010 ::  68 65 72 65 2c 20 31 37 20 62 79 74 65\t h e r e . . 1 7 . b y t e\n"),
        std::string::npos)
        << text;
    // The send answers 14, but its dump line shows the two payload bytes without the header.
    EXPECT_NE(text.find("WRI : 00000000 ::  6f 6b\t o k\n"), std::string::npos) << text;
}

TEST_F(NetworkTest, TableLimitsAndMisuse)
{
    std::vector<int> ids;
    for (int i = 0; i < NET_SOCKET_SLOTS; ++i)
        ids.push_back(int(CallBuiltin("network_create_socket", {0}).Real()));
    EXPECT_EQ(ids.front(), 0);
    EXPECT_EQ(ids.back(), NET_SOCKET_SLOTS - 1);
    EXPECT_EQ(CallBuiltin("network_create_socket", {0}).Real(), -1);
    EXPECT_EQ(CallBuiltin("network_destroy", {5}).Real(), -1);
    EXPECT_EQ(CallBuiltin("network_destroy", {5}).Real(), -1); // already free: nothing
    // The freed slot 5 is the only one open, so the new socket must get it.
    EXPECT_EQ(CallBuiltin("network_create_socket", {1}).Real(), 5);
    // A UDP socket has its OS socket at once; a TCP one only once it connects.
    EXPECT_EQ(CallBuiltin("network_set_timeout", {5, 250, 250}).Real(), 0);
    // Slot 4 holds a TCP socket that was never connected, so there is nothing to set a timeout on.
    EXPECT_EQ(CallBuiltin("network_set_timeout", {4, 250, 250}).Real(), -1);

    CConsoleCapture out(OutputConsole);
    // Buffer 12345 does not exist. The failure answers differ by function: broadcast and receive
    // give 0, sending a packet gives -1.
    EXPECT_EQ(CallBuiltin("network_send_broadcast", {5, 9, 12345, 4}).Real(), 0);
    EXPECT_EQ(CallBuiltin("network_send_packet", {0, 12345, 4}).Real(), -1);
    EXPECT_EQ(CallBuiltin("network_send_raw", {99, BufferOf("x"), 1}).Real(), -1);
    EXPECT_EQ(CallBuiltin("network_receive_packet", {0, 12345, 4}).Real(), 0);
    EXPECT_EQ(CallBuiltin("network_create_server", {0, 1, 0}).Real(), -1);
    EXPECT_EQ(CallBuiltin("network_create_socket", {"tcp"}).Real(), -1);
    EXPECT_EQ(CallBuiltin("network_connect", {0, 1, 1}).Real(), -1);
    const std::string text = out.Text();
    EXPECT_NE(text.find("Illegal Buffer ID"), std::string::npos);
    EXPECT_NE(text.find("Illegal number of clients for server"), std::string::npos);
    EXPECT_NE(text.find("Illegal argument type"), std::string::npos);

    EXPECT_EQ(CallBuiltin("network_resolve", {"localhost"}).Text(), "127.0.0.1");
    EXPECT_EQ(CallBuiltin("network_resolve", {"10.1.2.3"}).Text(), "10.1.2.3");
    // The "invalid" top-level domain is reserved and does not resolve, so this holds with or
    // without a name server.
    EXPECT_EQ(CallBuiltin("network_resolve", {"no-such-host.invalid"}).Text(), "");
}

// Runs without the fixture, so it swaps the table itself and restores it at the end.
TEST(NetworkFunctions, RegisterInOrder)
{
    BuiltinFunctionTable saved = BuiltinTable;
    BuiltinTable = {nullptr, 0, 0};
    InitNetworkFunctions();
    static const std::pair<const char*, int> expected[] = {
        {"network_create_socket", 1},  {"network_create_server", 3}, {"network_connect", 3},
        {"network_connect_raw", 3},    {"network_send_packet", 3},   {"network_send_raw", 3},
        {"network_send_broadcast", 4}, {"network_send_udp", 5},      {"network_resolve", 1},
        {"network_receive_packet", 3}, {"network_destroy", 1},       {"network_set_timeout", 3},
    };
    // Stops here on a different count, since the loop below uses the table's count to index the
    // expected list.
    ASSERT_EQ(BuiltinTable.count, int(std::size(expected)));
    for (int i = 0; i < BuiltinTable.count; ++i)
    {
        EXPECT_STREQ(BuiltinTable.items[i].name, expected[i].first) << i;
        EXPECT_EQ(BuiltinTable.items[i].argc, expected[i].second) << i;
    }
    BuiltinFunction_FreeAll();
    BuiltinTable = saved;
}

} // namespace
