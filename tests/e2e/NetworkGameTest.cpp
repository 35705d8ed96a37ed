// Networking games on the runner binary, on loopback: a test peer against a game's server,
// and two runner processes talking to each other over TCP and UDP.
#include "support/PackageWriter.h"
#include "support/RunnerProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{

// Both tests build their games here, so the events they pass hold all of a game's logic.
CPackageWriter OneRoom(std::vector<PackageEvent> events)
{
    return OneInstanceGame("obj_net", std::move(events));
}

// Asks the system for an unused loopback port of the given socket type, then closes the socket so
// that the game can bind the number itself. TCP and UDP number their ports separately, hence the
// type.
int FreePort(int type)
{
    int fd = socket(AF_INET, type, 0);
    // sin_port stays zero, which makes bind pick a port; getsockname then reads back which one.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}

// Builds a packet as network_send_packet puts it on the wire: three header words in machine byte
// order, then the payload, whose size is the word at offset 8. "hello" with its terminator gives
// 12 + 6 = 18 bytes.
std::string Framed(const std::string& payload)
{
    std::string out(12, '\0');
    const uint32_t words[3] = {0xdeadc0de, 12, uint32_t(payload.size())};
    memcpy(out.data(), words, 12);
    return out + payload;
}

// Connects once the game listens (it may still be starting).
int ConnectWhenUp(int port)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end)
    {
        // A socket whose connect failed cannot be relied on for another try, so each round makes a
        // new one. On success the caller owns it.
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

// Reads exactly count bytes within five seconds; empty when they do not come.
std::string ReadExactly(int fd, size_t count)
{
    std::string in;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (in.size() < count && std::chrono::steady_clock::now() < end)
    {
        pollfd p{fd, POLLIN, 0};
        // The short wait brings the loop back to its time check; a wait that brings nothing is
        // repeated.
        if (poll(&p, 1, 50) <= 0) continue;
        char chunk[256];
        // Asking for no more than is still missing leaves any bytes that follow in the socket for
        // the next call.
        const ssize_t n = recv(fd, chunk, std::min(sizeof chunk, count - in.size()), 0);
        // A closed connection or an error ends the wait early, and the length check below then
        // drops the partial text.
        if (n <= 0) break;
        in.append(chunk, size_t(n));
    }
    return in.size() == count ? in : std::string();
}

// The greeting exchange of a client, written out byte by byte as a peer must speak it.
bool LogIn(int fd)
{
    // The text has 17 characters; the explicit length of 18 takes in the terminating zero, which
    // is part of the greeting.
    if (ReadExactly(fd, 18) != std::string("KW:RUNNER:GREET:1", 18)) return false;
    const uint32_t login[4] = {0x4b574e31, 0xc1e47a5b, 16, 0};
    // MSG_NOSIGNAL turns a send to a closed connection into an error. Without it SIGPIPE would end
    // the whole test process.
    send(fd, login, sizeof login, MSG_NOSIGNAL);
    const uint32_t answer[3] = {0x4b574e32, 0x5e4e7a11, 12};
    return ReadExactly(fd, 12) == std::string(reinterpret_cast<const char*>(answer), 12);
}

// Script text that has to run first in the networking event, since it leaves the event's type in t
// for the code that EchoServer adds. Type 3, data, is not printed here because EchoServer prints
// it with its size and text.
const char* const PrintEvent = "t = ds_map_find_value(async_load, \"type\");"
                               "if (t != 3) show_debug_message(\"event \" + string(t) + \" id \" + "
                               "string(ds_map_find_value(async_load, \"id\")) + \" socket \" + "
                               "string(ds_map_find_value(async_load, \"socket\")) + \" port \" + "
                               "string(ds_map_find_value(async_load, \"port\")) + \" ip \" + "
                               "ds_map_find_value(async_load, \"ip\"));";

// The server game echoes every data event's text back as a packet.
std::string EchoServer(int endAfterDisconnects)
{
    // Data from the UDP server only sets udpSeen; other data is answered on the socket it came
    // from. buffer_tell is the number of bytes written, so "echo hello" goes out as 11 bytes with
    // its terminator. The game ends once enough disconnects (type 2) are counted and, if there is
    // a UDP server, its datagram has come too. The two may arrive in either order, so the test for
    // the end stands outside both branches and runs after every networking event.
    return std::string(PrintEvent) +
           "if (t == 3) {"
           "  b = ds_map_find_value(async_load, \"buffer\");"
           "  text = buffer_read(b, 11);"
           "  show_debug_message(\"data id \" + string(ds_map_find_value(async_load, \"id\")) + \" size \" + "
           "    string(ds_map_find_value(async_load, \"size\")) + \" text \" + text);"
           "  if (ds_map_find_value(async_load, \"id\") == udp) udpSeen = 1; else {"
           "    out = buffer_create(64, 1, 1); buffer_write(out, 11, \"echo \" + text);"
           "    show_debug_message(\"sent \" + string(network_send_packet(ds_map_find_value(async_load, "
           "\"id\"), "
           "      out, buffer_tell(out))));"
           "    buffer_delete(out); }"
           "}"
           "if (t == 2) disconnects += 1;"
           "if (disconnects >= " +
           std::to_string(endAfterDisconnects) + " && (udp < 0 || udpSeen)) game_end();";
}

// Script for the Create event, which sets the variables that EchoServer and Deadline read later.
// The TCP server is made first and gets number 0, the UDP server 1, and the expected output counts
// on these numbers. With udpPort 0 there is no UDP server and udp stays at -1, which EchoServer
// takes as nothing to wait for.
std::string ServerCreate(int port, int udpPort)
{
    return "disconnects = 0; udpSeen = 0; udp = -1; steps = 0;"
           "server = network_create_server(0, " +
           std::to_string(port) + ", 2); show_debug_message(\"server \" + string(server));" +
           (udpPort > 0 ? "udp = network_create_server(1, " + std::to_string(udpPort) +
                              ", 1); show_debug_message(\"udp server \" + string(udp));"
                        : std::string());
}

// A game that never gets its ending events still ends, so a failure shows as output.
const char* const Deadline =
    "steps += 1; if (steps > 15000) { show_debug_message(\"deadline\"); game_end(); }";

size_t ExpectInOrder(const std::string& out, std::initializer_list<std::string> lines)
{
    size_t at = 0;
    for (const std::string& line : lines)
    {
        const size_t found = out.find(line, at);
        EXPECT_NE(found, std::string::npos) << "missing, or out of order: " << line << "\n" << out;
        if (found == std::string::npos) return at;
        // The next search starts at this match, not after it, so two equal lines in a row would
        // both be met by one occurrence. The lists below keep a different line between equal ones.
        at = found;
    }
    return at;
}

} // namespace

// A peer that is not a runner: one that says nothing, one that announces a frame past the
// limit, then one that logs in, gets its packet echoed and leaves. The game sees the last
// two connect and disconnect, and only the good one's data.
TEST(NetworkGame, ServerServesAPeerAndDropsTheBadOnes)
{
    const std::string dir = MakeTempFolder();
    const int port = FreePort(SOCK_STREAM);
    // phase holds the name of the last event that ran, so the networking event must find "begin"
    // there; any other value prints "out of place". The 2 given to EchoServer counts the bad peer
    // and the good one, not the silent one.
    CPackageWriter w =
        // The events run between the Begin Step and the Step events of their step.
        OneRoom({SourceEvent(0, 0, ServerCreate(port, 0) + "phase = \"create\";"),
                 SourceEvent(7, 68,
                             "if (phase != \"begin\") show_debug_message(\"out of place\");" + EchoServer(2)),
                 SourceEvent(3, 1, "phase = \"begin\";"),
                 SourceEvent(3, 0, std::string(Deadline) + "phase = \"step\";")});
    ASSERT_TRUE(w.WriteFile(dir + "/data.win"));

    // The peer thread writes these and the test reads them after join, so they need no lock.
    std::string echoed;
    bool loggedIn = false, badDropped = false;
    // RunRunner blocks until the game has ended, so the peer needs its own thread. It starts
    // before the game does, which ConnectWhenUp allows for.
    std::thread peer(
        [&]
        {
            // Never answers the greeting and stays open to the end, so the other two must be
            // served while it hangs.
            const int silent = ConnectWhenUp(port);
            const int bad = ConnectWhenUp(port);
            // This one logs in properly first, so that it is the frame and not the greeting that
            // gets it dropped.
            if (bad >= 0 && LogIn(bad))
            {
                // Framed("") is a bare 12-byte header; its size word is then overwritten to
                // announce 0x40000000 bytes, of which none follow.
                std::string header = Framed("");
                const uint32_t huge = 0x40000000;
                memcpy(header.data() + 8, &huge, 4);
                send(bad, header.data(), header.size(), MSG_NOSIGNAL);
                char c;
                pollfd p{bad, POLLIN, 0};
                // recv returns 0 when the game has closed the connection in an orderly way.
                // Silence for five seconds, a byte of data or a reset leave badDropped false.
                badDropped = poll(&p, 1, 5000) == 1 && recv(bad, &c, 1, 0) == 0;
                close(bad);
            }
            const int good = ConnectWhenUp(port);
            if (good >= 0 && (loggedIn = LogIn(good)))
            {
                // The length of 6 includes the terminating zero, which is why the game reports
                // size 6.
                const std::string hello = Framed(std::string("hello", 6));
                send(good, hello.data(), hello.size(), MSG_NOSIGNAL);
                // 12 header bytes, then "echo hello" with its terminator, 11 bytes.
                echoed = ReadExactly(good, 12 + 11);
            }
            // This is the second disconnect the game counts, and it ends the game.
            if (good >= 0) close(good);
            if (silent >= 0) close(silent);
        });
    // No stop text is given: the game has to end by itself within 30 seconds.
    RunnerResult r = RunRunner({"-game", dir + "/data.win"}, "", 0, 30000);
    // The join comes before the checks, which read what the peer wrote.
    peer.join();
    std::filesystem::remove_all(dir);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(badDropped);
    EXPECT_TRUE(loggedIn);
    EXPECT_EQ(echoed, Framed(std::string("echo hello", 11)));
    const std::string p = std::to_string(port);
    // The bad peer is gone before the good one connects, so both are seen as socket 1. The 23
    // bytes sent are the 12 of the header and the 11 of the echoed text.
    ExpectInOrder(r.out,
                  {"server 0\n", "event 1 id 0 socket 1 port " + p + " ip 127.0.0.1\n",
                   "event 2 id 0 socket 1 port " + p + " ip 127.0.0.1\n",
                   "event 1 id 0 socket 1 port " + p + " ip 127.0.0.1\n", "data id 1 size 6 text hello\n",
                   "sent 23\n", "event 2 id 0 socket 1 port " + p + " ip 127.0.0.1\n"});
    EXPECT_EQ(r.out.find("deadline"), std::string::npos) << r.out;
    // The bad peer's header must not reach the game as an empty packet.
    EXPECT_EQ(r.out.find("data id 1 size 0"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("out of place"), std::string::npos) << r.out;
}

// Two runners: the client game connects with the greeting exchange, sends a packet, reads
// the echo, sends a datagram to the server game's UDP server and leaves.
TEST(NetworkGame, TwoRunnersExchangePacketsAndDatagrams)
{
    const std::string dir = MakeTempFolder();
    const int port = FreePort(SOCK_STREAM), udpPort = FreePort(SOCK_DGRAM);
    // One disconnect is enough here, but the game also waits for the client's datagram, since it
    // has a UDP server.
    CPackageWriter server = OneRoom({SourceEvent(0, 0, ServerCreate(port, udpPort)),
                                     SourceEvent(7, 68, EchoServer(1)), SourceEvent(3, 0, Deadline)});
    ASSERT_TRUE(server.WriteFile(dir + "/server.win"));
    const std::string p = std::to_string(port), u = std::to_string(udpPort);
    // The client tries to connect every 50 steps, because the server process may not be listening
    // yet. The first success sets connected, so "ping" is sent once. The reply is what triggers
    // the datagram, and destroying the TCP socket after it gives the server the disconnect it
    // waits for.
    CPackageWriter client = OneRoom(
        {SourceEvent(0, 0,
                     "steps = 0; connected = 0; s = network_create_socket(0); u = network_create_socket(1);"),
         SourceEvent(
             3, 0,
             std::string(Deadline) +
                 "if (!connected && steps % 50 == 0) {"
                 "  r = network_connect(s, \"127.0.0.1\", " +
                 p +
                 "); show_debug_message(\"connect \" + string(r));"
                 "  if (r == 0) { connected = 1;"
                 "    b = buffer_create(16, 1, 1); buffer_write(b, 11, \"ping\");"
                 "    show_debug_message(\"sent \" + string(network_send_packet(s, b, buffer_tell(b))));"
                 "    buffer_delete(b); } }"),
         SourceEvent(
             7, 68,
             "if (ds_map_find_value(async_load, \"type\") == 3) {"
             "  show_debug_message(\"reply \" + buffer_read(ds_map_find_value(async_load, \"buffer\"), 11) + "
             "    \" from \" + ds_map_find_value(async_load, \"ip\") + \":\" + "
             "    string(ds_map_find_value(async_load, \"port\")));"
             "  b = buffer_create(16, 1, 1); buffer_write(b, 11, \"dgram\");"
             "  show_debug_message(\"udp \" + string(network_send_udp(u, \"localhost\", " +
                 u +
                 ", b, buffer_tell(b))));"
                 "  buffer_delete(b); network_destroy(s); game_end(); }")});
    ASSERT_TRUE(client.WriteFile(dir + "/client.win"));

    // Filled by the client's thread and read after the join. Which process starts first does not
    // matter, as the client repeats its connect.
    RunnerResult c;
    std::thread clientRun([&] { c = RunRunner({"-game", dir + "/client.win"}, "", 0, 30000); });
    RunnerResult r = RunRunner({"-game", dir + "/server.win"}, "", 0, 30000);
    clientRun.join();
    std::filesystem::remove_all(dir);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(c.exitCode, 0) << c.out;
    // "ping" with its terminator is 5 bytes, so 12 + 5 = 17 are sent.
    ExpectInOrder(c.out, {"Socket Connected.\n", "connect 0\n", "sent 17\n",
                          "reply echo ping from 127.0.0.1:" + p + "\n", "udp 0\n"});
    // The two servers hold numbers 0 and 1, so the client becomes socket 2. The echo is "echo
    // ping" with its terminator, 10 bytes, and 12 + 10 = 22.
    ExpectInOrder(r.out,
                  {"server 0\n", "udp server 1\n", "event 1 id 0 socket 2 port " + p + " ip 127.0.0.1\n",
                   "data id 2 size 5 text ping\n", "sent 22\n"});
    // The datagram and the disconnect come over different sockets, so their order is not fixed and
    // each is looked for on its own.
    EXPECT_NE(r.out.find("data id 1 size 6 text dgram\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("event 2 id 0 socket 2"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("deadline"), std::string::npos) << r.out;
    EXPECT_EQ(c.out.find("deadline"), std::string::npos) << c.out;
}
