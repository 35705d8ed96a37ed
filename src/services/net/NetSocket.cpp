/*
 * Carries bytes between POSIX sockets and the game. Outgoing packets are framed in a send buffer
 * and pushed out by a write that waits a limited time; incoming TCP bytes gather in a receive
 * buffer until a unit is complete, then go to the owning server or are turned into a data event.
 * The counters `expected` and `received` hold the unit's progress between polls, and closing the
 * socket clears them. A client connects first, then trades greeting, login and answer in that
 * order before game data flows. Name lookups and connection attempts report through the global
 * `NetLastError`.
 */
#include "services/net/NetSocket.h"

#include "base/Console.h"
#include "data/buffer/BufferTable.h"
#include "host/Clock.h"
#include "host/ProcessSettings.h"
#include "services/net/NetServer.h"
#include "services/net/Network.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

// The terminating zero is part of the exchange: Connect waits for all NET_GREETING_SIZE bytes and
// compares the zero as well.
const char NetGreeting[NET_GREETING_SIZE] = "KW:RUNNER:GREET:1";
int NetLastError = 0;

namespace
{
constexpr uint32_t LOGIN_WORD_1 = 0x4b574e31; // identify a client of this runner
constexpr uint32_t LOGIN_WORD_2 = 0xc1e47a5b;
constexpr uint32_t ANSWER_WORD_1 = 0x4b574e32; // identify the server's answer
constexpr uint32_t ANSWER_WORD_2 = 0x5e4e7a11;

// Stores the low byte first whatever the host's byte order, and needs no alignment. PACKET_TAG,
// 0xdeadc0de, becomes de c0 ad de, the bytes HeaderStart begins with.
void PutU32(uint8_t* out, uint32_t v)
{
    out[0] = uint8_t(v);
    out[1] = uint8_t(v >> 8);
    out[2] = uint8_t(v >> 16);
    out[3] = uint8_t(v >> 24);
}

// Each byte is widened to unsigned before its shift; a plain uint8_t would become a signed int,
// and 0xde shifted by 24 would not fit in one.
uint32_t GetU32(const uint8_t* in)
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

// The first eight bytes every framed packet begins with.
const uint8_t HeaderStart[8] = {0xde, 0xc0, 0xad, 0xde, 12, 0, 0, 0};

// Tests as much of the fixed start as has arrived: with three bytes held, de c0 ad passes and de
// c0 00 fails. The payload length in bytes 8 to 11 can be anything, so it is not compared.
bool MayBeginHeader(const uint8_t* bytes, int count)
{
    const int n = count < 8 ? count : 8;
    return memcmp(bytes, HeaderStart, size_t(n)) == 0;
}

// The count is tested first, so the words are read only when a whole header is there.
bool IsPacketHeader(const uint8_t* bytes, int count)
{
    return count >= PACKET_HEADER_SIZE && GetU32(bytes) == PACKET_TAG &&
           GetU32(bytes + 4) == PACKET_HEADER_SIZE;
}

// Reads the flags first so that the others stay set; a failure is silent.
void SetNonBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// The address must already be in network order; only the port is converted here.
sockaddr_in InetAddress(uint32_t address, int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = address;
    a.sin_port = htons(uint16_t(port));
    return a;
}
} // namespace

// The third word equals NET_LOGIN_SIZE. The fourth lies beyond the NET_LOGIN_CHECKED bytes, so
// changing it does not affect what a server compares.
void Net_LoginReply(uint8_t out[NET_LOGIN_SIZE])
{
    PutU32(out, LOGIN_WORD_1);
    PutU32(out + 4, LOGIN_WORD_2);
    PutU32(out + 8, 16);
    PutU32(out + 12, 0);
}

// Both arrays are zero afterwards, so the expected login has to be built again for each
// comparison.
bool Net_LoginMatches(uint8_t* received, uint8_t* expected, int count)
{
    // Differences are gathered with OR over all count bytes, with no early exit. The volatile
    // keeps the compiler from adding one.
    volatile uint8_t difference = 0;
    for (int i = 0; i < count; ++i)
        difference = uint8_t(difference | (received[i] ^ expected[i]));
    // A plain memset of memory that is not read again could be optimised away; explicit_bzero is
    // not.
    explicit_bzero(received, size_t(count));
    explicit_bzero(expected, size_t(count));
    return difference == 0;
}

void Net_LoginAnswer(uint8_t out[NET_ANSWER_SIZE])
{
    PutU32(out, ANSWER_WORD_1);
    PutU32(out + 4, ANSWER_WORD_2);
    PutU32(out + 8, 12);
}

// Tries the dotted form first, so a numeric address never reaches the resolver, which can block.
// The output is written only on success, and a null host is treated as an empty one.
bool ResolveAddress(const char* host, uint32_t* address)
{
    if (host == nullptr) host = "";
    if (strcmp(host, "localhost") == 0) host = "127.0.0.1";
    in_addr direct{};
    if (inet_pton(AF_INET, host, &direct) == 1)
    {
        *address = direct.s_addr;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    const int error = getaddrinfo(host, nullptr, &hints, &list);
    if (error != 0 || list == nullptr)
    {
        // A lookup that reports no error but gives no entries still needs a nonzero code here,
        // because ConnectRaw returns NetLastError and its callers take 0 as connected.
        NetLastError = error != 0 ? error : EAI_NONAME;
        if (list) freeaddrinfo(list);
        return false;
    }
    *address = reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(list);
    return true;
}

std::string ResolveToText(const char* host)
{
    uint32_t a = 0;
    if (!ResolveAddress(host, &a)) return std::string();
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&a);
    char text[16];
    snprintf(text, sizeof text, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
    return text;
}

// Prints sixteen bytes to a line, each line headed by its offset in hexadecimal. Twenty bytes give
// two lines, at 00000000 and 00000010, the second holding four bytes. A length of zero or less
// prints nothing.
void HexDump(const uint8_t* bytes, int length)
{
    for (int line = 0; line < length; line += 16)
    {
        std::string out;
        char piece[16];
        snprintf(piece, sizeof piece, "%08x :: ", line);
        out += piece;
        const int end = line + 16 < length ? line + 16 : length;
        for (int i = line; i < end; ++i)
        {
            snprintf(piece, sizeof piece, " %02x", bytes[i]);
            out += piece;
        }
        out += '\t';
        for (int i = line; i < end; ++i)
        {
            const int c = bytes[i];
            // Explicit ASCII ranges keep the output independent of the locale; spaces and
            // punctuation show as dots too.
            const bool shown = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            snprintf(piece, sizeof piece, " %c", shown ? c : '.');
            out += piece;
        }
        DebugConsole->Output("%s\n", out.c_str());
    }
}

// An error that is neither "would block" nor in the table prints nothing.
void PrintSocketError(int error)
{
    static const struct
    {
        int code;
        const char* text;
    } Texts[] = {
        {EINTR, "Error (WSAEINTR): interrupted system call\r\n"},
        {EBADF, "Error (WSAEBADF): bad file number\r\n"},
        {EACCES, "Error (WSAEACCES): permission denied\r\n"},
        {EFAULT, "Error (WSAEFAULT): bad address\r\n"},
        {EINVAL, "Error (WSAEINVAL): invalid argument\r\n"},
        {EMFILE, "Error (WSAEMFILE): too many open files\r\n"},
        {EINPROGRESS, "Error (WSAEINPROGRESS): operation now in progress\r\n"},
        {EALREADY, "Error (WSAEALREADY): operation already in progress\r\n"},
        {ENOTSOCK, "Error (WSAENOTSOCK): socket operation on non-socket\r\n"},
        {EDESTADDRREQ, "Error (WSAEDESTADDRREQ): destination address required\r\n"},
        {EMSGSIZE, "Error (WSAEMSGSIZE): message too long\r\n"},
        {EPROTOTYPE, "Error (WSAEPROTOTYPE): protocol wrong type for socket\r\n"},
        {ENOPROTOOPT, "Error (WSAENOPROTOOPT): bad protocol option\r\n"},
        {EPROTONOSUPPORT, "Error (WSAEPROTONOSUPPORT): protocol not suppported\r\n"},
        {EOPNOTSUPP, "Error (WSAEOPNOTSUPP): operation not supported on socket\r\n"},
        {ETIMEDOUT, "Error (WSAETIMEDOUT): Connection timed out.\r\n"},
        {ECONNREFUSED, "Error (WSAECONNREFUSED): Connection refused.\r\n"},
    };
    if (error == EAGAIN || error == EWOULDBLOCK)
    {
        DebugConsole->Output("Error (WSAEWOULDBLOCK): operation would block\r\n");
        return;
    }
    for (const auto& t : Texts)
        if (t.code == error)
        {
            DebugConsole->Output("%s", t.text);
            return;
        }
}

// Opens no OS socket. It does clear the global error, so a caller who wants the code of an earlier
// failure must read it before making another socket.
qbSocket::qbSocket(int socketType) : type(socketType)
{
    NetLastError = 0;
}

// Close deals with `fd` alone; the broadcast socket outlives it and is released here.
qbSocket::~qbSocket()
{
    Close();
    if (broadcastFd >= 0) ::close(broadcastFd);
    broadcastFd = -1;
}

// Replaces the contents but leaves `expected` and `received` as they are, so it belongs before any
// unit is in progress.
void qbSocket::SetReceiveBuffer(int size)
{
    receive.assign(size_t(size), 0);
}

// The object owns osSocket from here on and closes it. A descriptor held before would be
// overwritten unclosed, so this is for a socket that has none. Without a buffer, the first read
// makes one through EnsureRoom.
void qbSocket::InitAccepted(int osSocket, int socketType, bool withBuffer)
{
    fd = osSocket;
    type = socketType;
    if (withBuffer) SetReceiveBuffer(4096);
}

// The unit in progress is dropped even when there is no OS socket. `state` and `id` are left
// alone, so a caller that means the socket to be finished sets SOCKET_CLOSED itself, as Connect
// does.
int qbSocket::Close()
{
    ResetReceive();
    if (fd < 0) return -1;
    shutdown(fd, SHUT_RDWR);
    ::close(fd);
    fd = -1;
    return 0;
}

bool qbSocket::OpenPlain()
{
    Close();
    fd = socket(AF_INET, (type == 1 ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0);
    return fd >= 0;
}

int qbSocket::CreateSocket()
{
    // Tested before Close, so a wrong type leaves a socket that is already open untouched.
    if (type != 0 && type != 1) return -1;
    Close();
    fd = socket(AF_INET, (type == 0 ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        DebugConsole->Output("Error: Can't create socket\n");
        return -1;
    }
    const int on = 1;
    // A failure from here on returns -1 with `fd` still open; Close or the destructor releases it.
    if (type == 0 && setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) return -1;
    // With linger off, close returns at once and the system goes on sending what is queued.
    const linger off{0, 0};
    if (setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof off) != 0) return -1;
    // A server started again right after a run must not wait for the old port to clear.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        DebugConsole->Output("Error: Can't put sopcket into ASYNC mode\n");
    return SetTimeouts(readTimeoutMs, writeTimeoutMs);
}

// The values are stored before they are applied, so they stay set even if setsockopt fails, and
// CreateSocket applies them again to a new OS socket. Write reads `writeTimeoutMs` directly.
int qbSocket::SetTimeouts(int readMs, int writeMs)
{
    readTimeoutMs = readMs;
    writeTimeoutMs = writeMs;
    // Splits milliseconds into seconds and microseconds: 2500 becomes 2 s and 500000 us.
    timeval r{readMs / 1000, (readMs % 1000) * 1000};
    timeval w{writeMs / 1000, (writeMs % 1000) * 1000};
    // A zero timeval means no time limit to the system. Write, which does its own waiting, takes a
    // negative time-out as no waiting at all.
    if (readMs < 0) r = {0, 0};
    if (writeMs < 0) w = {0, 0};
    if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &r, sizeof r) != 0) return -1;
    if (setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &w, sizeof w) != 0) return -1;
    return 0;
}

int qbSocket::Bind(int bindPort, uint32_t address)
{
    const sockaddr_in a = InetAddress(address ? address : htonl(INADDR_ANY), bindPort);
    const int result = bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    if (result != 0) DebugConsole->Output("Error: Can't bind port\n");
    return result;
}

int qbSocket::Listen(int backlog)
{
    const int result = listen(fd, backlog);
    if (result != 0) DebugConsole->Output("Error: Can't listen to socket\n");
    return result;
}

// The peer's address is written only when a client was accepted.
int qbSocket::Accept(uint32_t* peerAddress)
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // On Linux an accepted socket does not inherit the listener's non-blocking flag, so both flags
    // are asked for here, in the same call.
    const int client = accept4(fd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0)
    {
        // Would-block is the ordinary answer when no client is queued, so it is not printed.
        if (errno != EAGAIN && errno != EWOULDBLOCK) PrintSocketError(errno);
        return -1;
    }
    *peerAddress = peer.sin_addr.s_addr;
    return client;
}

void qbSocket::SetIp(uint32_t address)
{
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&address);
    snprintf(ip, sizeof ip, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

// 0 means the peer closed a TCP stream, or size was 0. -1 covers both an empty socket and a real
// error; errno tells them apart.
int qbSocket::Read(void* buffer, int size)
{
    if (fd < 0) return -1;
    return int(recv(fd, buffer, size_t(size), MSG_DONTWAIT));
}

// The result can be less than length, in which case a framed packet has been cut short on the
// stream; callers that need it whole compare the two, as Connect does.
int qbSocket::Write(const void* bytes, int length)
{
    if (fd < 0 || length < 0) return -1;
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    int sent = 0;
    // One deadline covers the whole call, so a peer that drains a few bytes at a time cannot
    // extend the wait with each send.
    const int64_t deadline = GetTimeMicros() + int64_t(writeTimeoutMs > 0 ? writeTimeoutMs : 0) * 1000;
    while (sent < length)
    {
        const ssize_t n = send(fd, p + sent, size_t(length - sent), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
        {
            sent += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            const int64_t left = deadline - GetTimeMicros();
            if (left <= 0) break;
            pollfd p1{fd, POLLOUT, 0};
            // Rounded up to whole milliseconds: 400 us left would otherwise become a poll of 0,
            // and the loop would spin until the deadline.
            poll(&p1, 1, int((left + 999) / 1000));
            continue;
        }
        // Any other error ends the send; bytes already accepted by the system are still reported.
        return sent > 0 ? sent : -1;
    }
    return sent > 0 || length == 0 ? sent : -1;
}

// Answers 0 for a closed descriptor, an error, and a peer that has closed with nothing left to
// read. That is why ReadTCP reports Nothing for a readable client that went away.
int qbSocket::Available() const
{
    int count = 0;
    if (fd < 0 || ioctl(fd, FIONREAD, &count) != 0) return 0;
    return count;
}

int qbSocket::ConnectRaw(const char* host, int toPort)
{
    uint32_t address = 0;
    // Resolved before Close, so a name that fails leaves an existing connection and its address in
    // place.
    if (!ResolveAddress(host, &address)) return NetLastError;
    SetIp(address);
    port = toPort;
    Close();
    fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
    {
        NetLastError = -1;
        return NetLastError;
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    const sockaddr_in a = InetAddress(address, toPort);
    // The socket is still blocking here, so this call waits until the connection is made or
    // refused; non-blocking mode is set afterwards.
    NetLastError = connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
    if (NetLastError != 0)
    {
        Close();
        return NetLastError;
    }
    // Reads never wait (the poll asks what is waiting first); sends wait for room themselves.
    SetNonBlocking(fd);
    state = SOCKET_CONNECTED;
    return 0;
}

// Compares bytes as they arrive, so a wrong reply fails on the first chunk that differs. It asks
// for no more than the missing count, which leaves later bytes in the socket for ReadTCP.
bool qbSocket::WaitForBytes(uint8_t* out, int count, const uint8_t* expect, int ms)
{
    const int64_t start = GetTimeMicros();
    int have = 0;
    while (have < count)
    {
        if (fd < 0) return false;
        pollfd p{fd, POLLIN, 0};
        // Waits at most 1 ms, so the servers below are polled often while nothing arrives.
        if (poll(&p, 1, 1) > 0)
        {
            const ssize_t n = recv(fd, out + have, size_t(count - have), MSG_DONTWAIT);
            // The peer closed before sending everything.
            if (n == 0) return false;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
            if (n > 0)
            {
                if (expect && memcmp(out + have, expect + have, size_t(n)) != 0) return false;
                have += int(n);
                continue;
            }
        }
        // A server of this same game must be able to accept and greet meanwhile.
        Network_PollServers();
        // A pass that brought bytes skips this test, but there can be at most count such passes.
        if (GetTimeMicros() - start > int64_t(ms) * 1000) return false;
    }
    return true;
}

// Each step runs only if the one before it succeeded, and each of the two waits has its own five
// seconds. If ConnectRaw fails, its code is returned and `state` is not changed here.
int qbSocket::Connect(const char* host, int toPort)
{
    const int result = ConnectRaw(host, toPort);
    if (result != 0) return result;
    uint8_t greeting[NET_GREETING_SIZE];
    uint8_t answer[NET_ANSWER_SIZE], expected[NET_ANSWER_SIZE];
    uint8_t login[NET_LOGIN_SIZE];
    Net_LoginReply(login);
    Net_LoginAnswer(expected);
    if (WaitForBytes(greeting, NET_GREETING_SIZE, reinterpret_cast<const uint8_t*>(NetGreeting), 5000) &&
        Write(login, NET_LOGIN_SIZE) == NET_LOGIN_SIZE &&
        WaitForBytes(answer, NET_ANSWER_SIZE, expected, 5000))
    {
        DebugConsole->Output("Socket Connected.\n");
        return 0;
    }
    Close();
    // ConnectRaw had already marked the socket connected, and Close does not undo that.
    state = SOCKET_CLOSED;
    return -1;
}

// Header and payload go out in one Write, so TCP_NODELAY does not send the header off by itself.
// The result counts the header: a payload of 5 bytes fully sent answers 17. With length 0, bytes
// may be null and a bare header is sent.
int qbSocket::SendPacket(const void* bytes, int length)
{
    if (length < 0) return -1;
    if (NetworkDebug)
    {
        DebugConsole->Output("WRI : ");
        HexDump(static_cast<const uint8_t*>(bytes), length);
    }
    m_send.resize(size_t(length) + PACKET_HEADER_SIZE);
    PutU32(m_send.data(), PACKET_TAG);
    PutU32(m_send.data() + 4, PACKET_HEADER_SIZE);
    PutU32(m_send.data() + 8, uint32_t(length));
    if (length > 0) memcpy(m_send.data() + PACKET_HEADER_SIZE, bytes, size_t(length));
    return Write(m_send.data(), length + PACKET_HEADER_SIZE);
}

// Returns 0 when sent, the resolver's code when the host is unknown, -2 for a negative length or a
// failed send, and -3 for a short one. It opens nothing, so `fd` must already be a datagram
// socket.
int qbSocket::SendPacketTo(const char* host, int toPort, const void* bytes, int length)
{
    uint32_t address = 0;
    if (!ResolveAddress(host, &address)) return NetLastError;
    if (length < 0) return -2;
    m_send.resize(size_t(length) + PACKET_HEADER_SIZE);
    PutU32(m_send.data(), PACKET_TAG);
    PutU32(m_send.data() + 4, PACKET_HEADER_SIZE);
    PutU32(m_send.data() + 8, uint32_t(length));
    if (length > 0) memcpy(m_send.data() + PACKET_HEADER_SIZE, bytes, size_t(length));
    const sockaddr_in a = InetAddress(address, toPort);
    const ssize_t n = sendto(fd, m_send.data(), m_send.size(), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&a), sizeof a);
    if (n < 0) return -2;
    if (size_t(n) < m_send.size()) return -3;
    return 0;
}

// Sends the bytes without a packet header, unlike SendPacketTo. The socket is made on first use
// and kept until the destructor.
int qbSocket::SendBroadcast(int toPort, const void* bytes, int length)
{
    if (broadcastFd < 0)
    {
        broadcastFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (broadcastFd < 0) return -1;
        const int on = 1;
        if (setsockopt(broadcastFd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        {
            ::close(broadcastFd);
            // Back to -1, so the next call tries to make the socket again.
            broadcastFd = -1;
            return -1;
        }
    }
    if (length < 0) return -2;
    const sockaddr_in a = InetAddress(Network_BroadcastAddress(), toPort);
    const ssize_t n = sendto(broadcastFd, bytes, size_t(length), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&a), sizeof a);
    if (n < 0) return -2;
    if (n < length) return -3;
    return 0;
}

// Clears the counters only; the bytes in `receive` stay, and DeliverUnit relies on that.
void qbSocket::ResetReceive()
{
    expected = 0;
    received = 0;
    partialSince = 0;
}

// Doubles the size until it fits: from 4096, a need of 10000 gives 8192, then 16384. Resizing can
// move the storage, so pointers into `receive` must be taken after this call.
bool qbSocket::EnsureRoom(int64_t needed)
{
    if (needed <= int64_t(receive.size())) return true;
    int64_t size = receive.empty() ? 4096 : int64_t(receive.size());
    while (size < needed)
        size *= 2;
    receive.resize(size_t(size));
    return true;
}

// The length is saved and the counters cleared before the unit is handed over, so code that runs
// during the delivery finds no unit in progress and cannot get this one twice.
void qbSocket::DeliverUnit(qbServer* server)
{
    const int length = received;
    ResetReceive();
    if (server)
        server->OnData(this, receive.data(), length);
    else
        Deliver(length, receive.data());
}

void qbSocket::Flush(qbServer* server)
{
    if (received > 0) DeliverUnit(server);
}

// Takes a packet with 5 payload bytes in two steps: 12 header bytes set `expected` to 17, then 5
// more complete it. Five bytes of plain text fail the header test, set `expected` to -1 and are
// flushed at the end of the poll.
ReadResult qbSocket::ReadTCP(qbServer* server)
{
    ReadResult result = ReadResult::Nothing;
    int64_t budget = NET_READ_BUDGET;
    // The descriptor and state are tested on every pass because a delivery can end up closing this
    // socket.
    while (fd >= 0 && state != SOCKET_CLOSED && budget > 0)
    {
        // A framed packet whose bytes are all held goes at once, so an empty payload holds up
        // nothing behind it.
        if (expected > 0 && received == expected)
        {
            DeliverUnit(server);
            continue;
        }
        const int waiting = Available();
        if (waiting <= 0) break;
        int want;
        if (expected == 0)
            want = PACKET_HEADER_SIZE - received;
        else if (expected > 0)
            want = expected - received;
        else
            want = NET_MAX_UNFRAMED - received;
        // Limited to what has arrived, so the buffer grows with real bytes. While undecided, want
        // never reaches past the header, so nothing of a following packet is taken early.
        if (want > waiting) want = waiting;
        if (want <= 0)
        {
            DeliverUnit(server); // unframed data at its cap
            continue;
        }
        EnsureRoom(int64_t(received) + want);
        const int n = Read(receive.data() + received, want);
        if (n <= 0) break;
        result = ReadResult::Read;
        budget -= n;
        // The clock for a lone header prefix starts with its first byte; later bytes do not
        // restart it.
        if (received == 0) partialSince = GetTimeMicros();
        received += n;
        // The framing is decided once per unit; bytes that follow only add to it.
        if (expected != 0) continue;
        // The bytes already read stay at the start of the unframed unit.
        if (!MayBeginHeader(receive.data(), received))
            expected = -1;
        else if (received == PACKET_HEADER_SIZE)
        {
            const uint32_t payload = GetU32(receive.data() + 8);
            // Compared while still unsigned: a length such as 0xffffffff is refused here, before
            // the cast and the addition below could turn it into a negative or overflowing total.
            // The largest payload that passes is 16777204 bytes.
            if (payload > uint32_t(NET_MAX_FRAME - PACKET_HEADER_SIZE))
            {
                DebugConsole->Output("Error: packet of %u bytes refused (more than %d)\n", payload,
                                     NET_MAX_FRAME - PACKET_HEADER_SIZE);
                ResetReceive();
                return ReadResult::Refused;
            }
            expected = int(payload) + PACKET_HEADER_SIZE;
        }
    }
    if (fd < 0 || state == SOCKET_CLOSED) return result;
    // The loop delivers a complete packet before it looks for more, so one is left here only when
    // its last bytes used up the budget. Sending it now saves waiting for the next poll.
    if (expected > 0 && received == expected) DeliverUnit(server);
    if (expected < 0) Flush(server);
    // The start of a header that stays alone too long was no header.
    if (expected == 0 && received > 0 && GetTimeMicros() - partialSince > NET_HEADER_WAIT_US) Flush(server);
    return result;
}

// Each datagram is a unit of its own, so `expected` and `received` play no part.
ReadResult qbSocket::ReadUDP()
{
    ReadResult result = ReadResult::Nothing;
    // Larger than any UDP payload over IPv4, so no datagram is cut off.
    if (receive.size() < 65536) receive.resize(65536);
    for (int i = 0; i < NET_DATAGRAM_BUDGET && fd >= 0 && state != SOCKET_CLOSED; ++i)
    {
        // Asked of the socket, not of the byte count: an empty datagram counts as waiting.
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = recvfrom(fd, receive.data(), receive.size(), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &length);
        if (n < 0) break;
        result = ReadResult::Read;
        if (from.sin_family == AF_INET)
        {
            // The sender is recorded before Deliver, which passes `ip` and `port` on with the
            // event. On a UDP socket these fields therefore name the latest sender.
            SetIp(from.sin_addr.s_addr);
            port = ntohs(from.sin_port);
        }
        if (n > 0) Deliver(int(n), receive.data());
    }
    return result;
}

// Accepts framed and unframed units alike; the header is recognised again here because datagrams
// do not pass through ReadTCP.
void qbSocket::Deliver(int length, const uint8_t* bytes)
{
    if (length <= 0) return;
    if (NetworkDebug)
    {
        DebugConsole->Output("RCV : ");
        HexDump(bytes, length);
    }
    // This buffer only grows, so its size can exceed the unit; length is what counts.
    if (m_delivery.size() < size_t(length)) m_delivery.resize(size_t(length));
    memcpy(m_delivery.data(), bytes, size_t(length));
    const uint8_t* payload = m_delivery.data();
    int size = length;
    if (IsPacketHeader(payload, length))
    {
        const uint32_t announced = GetU32(payload + 8);
        size = length - PACKET_HEADER_SIZE;
        // The smaller of the announced and the received size wins. A 20-byte datagram holds 8
        // bytes after the header: announcing 5 delivers 5, announcing 100 delivers 8.
        if (announced < uint32_t(size)) size = int(announced);
        payload += PACKET_HEADER_SIZE;
    }
    if (size <= 0) return;
    const int bufferId = Buffer_Create(size, 0, 1);
    IBuffer* buffer = Buffer_Get(bufferId);
    if (buffer == nullptr) return;
    memcpy(buffer->m_pData, payload, size_t(size));
    // The buffer lasts only for this event, so a handler must copy what it wants to keep.
    Network_FireDataEvent(id, bufferId, size, ip, port);
    // The handler may have deleted the buffer itself, and another may have its id now.
    if (Buffer_Get(bufferId) == buffer) Buffer_Free(bufferId);
}
