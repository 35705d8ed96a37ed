// One socket of the socket table, of a server's clients or of a server's listening end, over
// POSIX sockets. Everything runs on the main thread.
//
// Framing: a framed packet is a 12-byte header (tag 0xdeadc0de, header size 12, payload
// length, little-endian words) and its payload; anything else on a TCP stream is unframed
// data, delivered per poll as it stands. Decisions this socket makes where the obvious reading
// would fail:
// - A header announcing more than NET_MAX_FRAME bytes is never trusted: the connection is
//   dropped (`ReadResult::Refused`). The receive buffer grows with the bytes that actually
//   arrived, never with what a header announces.
// - A header whose first bytes arrive alone waits for the rest (up to NET_HEADER_WAIT_US);
//   only bytes that cannot begin a header, or a prefix left alone that long, are unframed.
// - One poll reads at most NET_READ_BUDGET bytes and NET_DATAGRAM_BUDGET datagrams of a
//   socket, so a peer that floods cannot hold the game inside the poll.
// - A received unit with an empty payload raises no data event (no buffer of size 0 exists).
// - Sends go with MSG_NOSIGNAL; a send that finds the socket full waits for room up to the
//   socket's write time-out, then answers the bytes sent so far.
// - The greeting exchange reads exactly the bytes it expects, so a packet the server sends
//   right after its answer stays in the stream; a reply that cannot be the one expected (or
//   the peer closing) ends the wait at once.
// - Names resolve to IPv4 only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class qbServer;

constexpr uint32_t PACKET_TAG = 0xdeadc0de;
constexpr int PACKET_HEADER_SIZE = 12;
// The largest framed packet accepted, header included.
constexpr int NET_MAX_FRAME = 16 * 1024 * 1024;
// Unframed data held past this is delivered at once.
constexpr int NET_MAX_UNFRAMED = 16 * 1024 * 1024;
constexpr int64_t NET_READ_BUDGET = 32 * 1024 * 1024;
constexpr int NET_DATAGRAM_BUDGET = 1024;
constexpr int64_t NET_HEADER_WAIT_US = 1000000;

// The greeting exchange, the same for every server and client of this runner.
constexpr int NET_GREETING_SIZE = 18; // 17 characters and the terminating zero
extern const char NetGreeting[NET_GREETING_SIZE];
constexpr int NET_LOGIN_SIZE = 16;
constexpr int NET_LOGIN_CHECKED = 12; // the server checks the first three words
constexpr int NET_ANSWER_SIZE = 12;
void Net_LoginReply(uint8_t out[NET_LOGIN_SIZE]);
void Net_LoginAnswer(uint8_t out[NET_ANSWER_SIZE]);
// Compares a received login with the expected one in time that does not depend on where
// they differ, then wipes both copies.
bool Net_LoginMatches(uint8_t* received, uint8_t* expected, int count);

enum SocketState
{
    SOCKET_NEW = 0,
    SOCKET_AWAITING_LOGIN = 1,
    SOCKET_CONNECTED = 2,
    SOCKET_CLOSED = 3,
};

enum class ReadResult
{
    Nothing, // nothing was waiting (for a client the poll reported readable: it closed)
    Read,    // bytes were read
    Refused, // the peer broke the framing rules; the caller drops it
};

// The socket layer's last error: the resolver's code or the connect call's result.
extern int NetLastError;

class qbSocket
{
  public:
    explicit qbSocket(int type);
    ~qbSocket(); // Destroy
    qbSocket(const qbSocket&) = delete;
    qbSocket& operator=(const qbSocket&) = delete;

    // A zeroed receive buffer of size bytes.
    void SetReceiveBuffer(int size);
    // A server's accepted client on an OS socket.
    void InitAccepted(int fd, int type, bool withBuffer);
    // Shuts down and closes the OS socket; -1 when there was none.
    int Close();
    // The OS socket without options: UDP for type 1, TCP otherwise. False on failure.
    bool OpenPlain();
    // A listening socket: TCP_NODELAY (TCP), no linger, SO_REUSEADDR, non-blocking, the
    // time-outs. 0 or the error; -1 and no OS socket when it cannot be made.
    int CreateSocket();
    int SetTimeouts(int readMs, int writeMs);
    // To any local address unless one is given (network order).
    int Bind(int port, uint32_t address = 0);
    int Listen(int backlog);
    // The new non-blocking OS socket, or -1 (nothing waiting, or an error printed).
    int Accept(uint32_t* peerAddress);

    int Read(void* buffer, int size);
    // Sends everything, waiting for room up to the write time-out; the bytes sent, or -1.
    int Write(const void* bytes, int length);
    int Available() const;

    int ConnectRaw(const char* host, int port);
    int Connect(const char* host, int port);

    int SendPacket(const void* bytes, int length);
    int SendPacketTo(const char* host, int port, const void* bytes, int length);
    int SendBroadcast(int port, const void* bytes, int length);

    // The receiving side. With a server, whole units go to the server's OnData.
    ReadResult ReadTCP(qbServer* server);
    ReadResult ReadUDP();
    // Hands a received unit to the game as a data event (the framing header removed).
    void Deliver(int length, const uint8_t* bytes);
    // Drops a unit in progress.
    void ResetReceive();

    int fd = -1;
    int broadcastFd = -1;
    int type = 0;
    int state = SOCKET_NEW;
    int id = -1;
    char ip[16] = {};
    int port = 0;
    int readTimeoutMs = 120;
    int writeTimeoutMs = 120;
    bool debugger = false; // a client of the remote debugger's server: no slot, no events
    // A server's client awaiting its login reply gives up at this time (GetTimeMicros).
    int64_t loginDeadline = 0;

    // The unit in progress: 0 undecided (fewer than 12 bytes that may begin a header),
    // -1 unframed data, above 0 the framed packet's total length.
    int expected = 0;
    int received = 0;
    int64_t partialSince = 0;
    std::vector<uint8_t> receive;

  private:
    void SetIp(uint32_t addressNetworkOrder);
    bool EnsureRoom(int64_t needed);
    // Reads exactly count bytes into out within ms, polling the servers meanwhile; false
    // when they do not come, or begin to differ from expect (when given).
    bool WaitForBytes(uint8_t* out, int count, const uint8_t* expect, int ms);
    void Flush(qbServer* server);
    void DeliverUnit(qbServer* server);

    std::vector<uint8_t> m_delivery;
    std::vector<uint8_t> m_send;
};

// A dotted or named host as an IPv4 address in network order; false (NetLastError set) when
// it does not resolve. "localhost" is 127.0.0.1 without asking the resolver.
bool ResolveAddress(const char* host, uint32_t* address);
// The dotted text of a host, or empty.
std::string ResolveToText(const char* host);
void HexDump(const uint8_t* bytes, int length);
void PrintSocketError(int error);
