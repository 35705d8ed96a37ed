/*
 * Builds debugger requests as little-endian bytes, exchanges them with a game over a loopback TCP
 * socket, and decodes the replies. Connect must succeed before LogIn, and LogIn comes before Send
 * or Ask, since the peer's greeting is the first thing read from the stream. Send puts a 16-byte
 * header before a DebugBody; Receive uses the size in the reply header to collect exactly one
 * packet. DebugParse then walks that packet with a position and a sticky failure flag, so parsing
 * code can run several reads and check the flag afterwards.
 */
#include "support/DebugClient.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;
// First word of each request Send builds; Receive and DebugParseStructure reject a packet that
// starts with anything else.
constexpr uint32_t TAG = 0xbe11c0de;

// Shifts make the result independent of the host's byte order: bytes 01 02 00 00 give 0x0201,
// which is 513.
uint32_t Word(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

// Appends the lowest byte first, the order Word reads back, and returns the body so that calls can
// be chained.
DebugBody& DebugBody::U32(uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(v >> (8 * i)));
    return *this;
}

DebugBody& DebugBody::U64(uint64_t v)
{
    U32(uint32_t(v));
    return U32(uint32_t(v >> 32));
}

DebugBody& DebugBody::F64(double v)
{
    uint64_t bits;
    memcpy(&bits, &v, 8);
    return U64(bits);
}

// The length counts the closing NUL, so "abc" is sent as length 4 and four bytes, and an empty
// text as length 1. DebugParse::String relies on this and treats length 0 as an error.
DebugBody& DebugBody::String(const std::string& text)
{
    U32(uint32_t(text.size() + 1));
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    return *this;
}

DebugBody& DebugBody::Bytes(const std::vector<uint8_t>& b)
{
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
}

uint32_t DebugParse::U32()
{
    // The comparison subtracts from the size instead of adding to the position, so a huge length
    // cannot wrap around. Once failed is set, later reads return 0 without moving.
    if (failed || bytes.size() - at < 4)
    {
        failed = true;
        return 0;
    }
    const uint32_t v = Word(bytes.data() + at);
    at += 4;
    return v;
}

uint64_t DebugParse::U64()
{
    // The low half is read in its own statement because the two operands of | have no fixed
    // evaluation order; in a single expression the halves could be swapped.
    const uint64_t low = U32();
    return low | uint64_t(U32()) << 32;
}

float DebugParse::F32()
{
    const uint32_t bits = U32();
    float v;
    memcpy(&v, &bits, 4);
    return v;
}

double DebugParse::F64()
{
    const uint64_t bits = U64();
    double v;
    memcpy(&v, &bits, 8);
    return v;
}

std::string DebugParse::String()
{
    const uint32_t n = U32();
    if (failed || n == 0 || bytes.size() - at < n)
    {
        failed = true;
        return std::string();
    }
    std::string text(reinterpret_cast<const char*>(bytes.data() + at), n - 1);
    // A missing NUL marks the parse as failed, although the n - 1 characters before it are still
    // returned.
    if (bytes[at + n - 1] != 0) failed = true;
    at += n;
    return text;
}

void DebugParse::Skip(size_t n)
{
    if (failed || bytes.size() - at < n)
        failed = true;
    else
        at += n;
}

DebugValue DebugParseValue(DebugParse& p)
{
    DebugValue v;
    v.kind = p.U32();
    // The top four bits are masked off for the choice of payload but stay in v.kind. A kind
    // without a case, such as the default 5, reads nothing after the kind word, so the next value
    // starts right there.
    switch (v.kind & 0x0fffffff)
    {
    case 0:
        v.real = p.F64();
        break;
    case 1:
        v.text = p.String();
        break;
    case 2:
    case 6:
        v.id = p.U64();
        break;
    case 3:
        v.integer = int64_t(p.U64());
        break;
    case 4:
        v.integer = p.S32();
        break;
    default:
        break;
    }
    return v;
}

std::map<uint32_t, DebugValue> DebugParseVariables(DebugParse& p)
{
    std::map<uint32_t, DebugValue> out;
    const uint32_t n = p.U32();
    for (uint32_t i = 0; i < n && !p.failed; ++i)
    {
        // The id precedes the value on the wire, so it is read in a separate statement. If an id
        // repeats, the later value replaces the earlier one.
        const uint32_t id = p.U32();
        out[id] = DebugParseValue(p);
    }
    return out;
}

// Walks the sections strictly in packet order; even the ones whose content is dropped must be read
// field by field, because the next section is found only by where the previous one ended. Each
// loop also stops on p.failed, so a corrupt count cannot keep it running past the data. On failure
// the result may hold the entries read so far, with ok still false.
DebugStructure DebugParseStructure(const std::vector<uint8_t>& packet)
{
    DebugStructure s;
    DebugParse p(packet);
    if (p.U32() != TAG || p.U32() != packet.size() || p.U32() != 2) return s;
    p.U32(); // VER_
    p.U32();
    p.U32();
    p.U32(); // CODE
    const uint32_t units = p.U32();
    for (uint32_t i = 0; i < units && !p.failed; ++i)
    {
        DebugCodeUnit u;
        u.index = p.U32();
        u.name = p.String();
        const uint32_t n = p.U32();
        // Checked before the copy because assign uses raw iterators and has no bounds check of its
        // own.
        if (p.failed || packet.size() - p.at < n) return s;
        u.code.assign(packet.begin() + long(p.at), packet.begin() + long(p.at + n));
        // Code bytes are padded to a multiple of four: 5 bytes of code take up 8 in the packet,
        // while u.code keeps just the 5.
        p.Skip((n + 3) / 4 * 4);
        s.code.push_back(u);
    }
    p.U32(); // OBJ_
    const uint32_t objects = p.U32();
    for (uint32_t i = 0; i < objects && !p.failed; ++i)
    {
        DebugObject o;
        o.index = p.U32();
        p.Skip(20);
        o.name = p.String();
        // The packet carries no event type; it follows from the position of the list, so an empty
        // list still has its zero count and must be read.
        for (int type = 0; type < 12 && !p.failed; ++type)
        {
            const uint32_t handlers = p.U32();
            for (uint32_t h = 0; h < handlers && !p.failed; ++h)
            {
                DebugHandler e;
                e.type = type;
                e.subtype = int(p.U32());
                e.codeIndex = p.U32();
                e.codeId = p.U64();
                e.name = p.String();
                o.handlers.push_back(e);
            }
        }
        s.objects.push_back(o);
    }
    p.U32(); // SCRT
    const uint32_t scripts = p.U32();
    for (uint32_t i = 0; i < scripts && !p.failed; ++i)
    {
        p.U32();
        // Read before the name to match the packet order; the assignment below then reads the name
        // as the map key.
        const uint64_t id = p.U64();
        s.scripts[p.String()] = id;
    }
    p.U32(); // FUNC
    const uint32_t functions = p.U32();
    for (uint32_t i = 0; i < functions && !p.failed; ++i)
        s.functions.push_back(p.String());
    const uint32_t builtins = p.U32();
    for (uint32_t i = 0; i < builtins && !p.failed; ++i)
        s.builtinVariables.push_back(p.String());
    const uint32_t users = p.U32();
    for (uint32_t i = 0; i < users && !p.failed; ++i)
    {
        const uint32_t id = p.U32();
        s.userVariables[p.String()] = id;
    }
    p.U64();
    const uint32_t strings = p.U32();
    for (uint32_t i = 0; i < strings && !p.failed; ++i)
        p.String();
    p.U32(); // CCOD
    const uint32_t rooms = p.U32();
    for (uint32_t i = 0; i < rooms && !p.failed; ++i)
    {
        p.String();
        // The 64-bit field is present only when this word is not 0xffffffff.
        if (p.U32() != 0xffffffffu) p.U64();
        const uint32_t codes = p.U32();
        for (uint32_t k = 0; k < codes && !p.failed; ++k)
        {
            p.U32();
            p.U64();
            p.String();
            p.U32();
        }
    }
    p.U32(); // TMLN
    const uint32_t timelines = p.U32();
    for (uint32_t i = 0; i < timelines && !p.failed; ++i)
    {
        p.String();
        const uint32_t moments = p.U32();
        for (uint32_t k = 0; k < moments && !p.failed; ++k)
        {
            p.U32();
            p.U32();
            p.U64();
        }
    }
    // Leftover bytes count as failure too, which catches a layout mismatch that happened not to
    // run past the end.
    s.ok = !p.failed && p.at == packet.size();
    return s;
}

bool CDebugClient::Connect(int port, int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end)
    {
        // Each attempt gets a new socket, since one whose connect failed cannot be portably
        // reused. The 20 ms pause keeps the retry loop from spinning while the game starts.
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return true;
        close(fd);
        fd = -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// TCP may deliver a message in pieces, so bytes are gathered until n have arrived. The deadline
// covers the whole read, not each piece; a closed connection or a receive error ends it early.
// With n = 0 it succeeds at once, which Receive needs for a reply that is only a header.
bool CDebugClient::ReadExactly(uint8_t* out, size_t n, int timeoutMs)
{
    size_t got = 0;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got < n && Clock::now() < end)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        const ssize_t r = recv(fd, out + got, n - got, 0);
        if (r <= 0) return false;
        got += size_t(r);
    }
    return got == n;
}

bool CDebugClient::LogIn(bool good)
{
    // The greeting is 17 characters plus the NUL, and the comparison includes that NUL.
    uint8_t greeting[18];
    if (!ReadExactly(greeting, 18, 5000) || memcmp(greeting, "KW:RUNNER:GREET:1", 18) != 0) return false;
    const uint32_t login[4] = {0x4b574e31, good ? 0xc1e47a5bu : 0xc1e47a5cu, 16, 0};
    if (!SendRaw(login, sizeof login)) return false;
    uint8_t answer[12];
    const uint32_t expected[3] = {0x4b574e32, 0x5e4e7a11, 12};
    return ReadExactly(answer, 12, 5000) && memcmp(answer, expected, 12) == 0;
}

void CDebugClient::Close()
{
    if (fd >= 0) close(fd);
    fd = -1;
}

bool CDebugClient::SendRaw(const void* bytes, size_t n)
{
    // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a SIGPIPE
    // that would end the test process. A partial send counts as failure.
    return send(fd, bytes, n, MSG_NOSIGNAL) == ssize_t(n);
}

bool CDebugClient::Send(uint32_t command, const DebugBody& body)
{
    DebugBody header;
    // The third word is the size of the whole packet, header included: an 8-byte body gives 24.
    header.U32(TAG).U32(44).U32(uint32_t(16 + body.bytes.size())).U32(command);
    header.Bytes(body.bytes);
    return SendRaw(header.bytes.data(), header.bytes.size());
}

std::vector<uint8_t> CDebugClient::Receive(int timeoutMs)
{
    std::vector<uint8_t> reply(12);
    if (!ReadExactly(reply.data(), 12, timeoutMs) || Word(reply.data()) != TAG) return {};
    const uint32_t total = Word(reply.data() + 4);
    // The lower bound keeps total - 12 from wrapping below zero; the upper one, 256 MiB, stops a
    // corrupt size from causing a huge allocation.
    if (total < 12 || total > (256u << 20)) return {};
    reply.resize(total);
    if (!ReadExactly(reply.data() + 12, total - 12, timeoutMs)) return {};
    return reply;
}

std::vector<uint8_t> CDebugClient::Ask(uint32_t command, const DebugBody& body)
{
    if (!Send(command, body)) return {};
    return Receive();
}

bool CDebugClient::ClosedByPeer(int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end)
    {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        uint8_t byte;
        // Pending data is read and thrown away, because the end of the stream shows only after it.
        // A result of 0 is an orderly close and a negative one, such as a reset, counts as closed
        // too.
        const ssize_t r = recv(fd, &byte, 1, 0);
        if (r <= 0) return true;
    }
    return false;
}

int DebugFreePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, which asks the system to choose a free one; getsockname then tells
    // which. Closing the socket releases the port, so nothing reserves it for the caller.
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    close(fd);
    return ntohs(a.sin_port);
}
