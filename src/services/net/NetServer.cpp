/*
 * Runs one listening socket and the clients it has accepted, driven by repeated calls of Process
 * after Init. A TCP client is greeted, waits in m_clients for its login under a deadline, and
 * becomes connected in OnData, where it gets a socket-table slot unless the server serves a
 * debugger. ProcessTCP polls without waiting and passes readable clients to ReadLogin, the
 * debugger's serve or ReadTCP. Event handlers called on the way may close the server or destroy
 * clients, so closed and Holds are looked at again after such calls. A UDP server only reads its
 * one socket.
 */
#include "services/net/NetServer.h"

#include "base/Console.h"
#include "host/Clock.h"
#include "services/net/Network.h"

#include <algorithm>
#include <cstring>

qbServer::qbServer() = default;

qbServer::~qbServer()
{
    Close();
}

// Answers 0, -1, or the result of the failed bind or listen. The socket is stored in listening
// only at the end, so a failed Init deletes it and leaves that field as it was.
int qbServer::Init(int serverType, int port, int maximum)
{
    maxClients = maximum;
    type = serverType;
    if (type != 0 && type != 1) return -1;
    qbSocket* socket = new qbSocket(type);
    socket->CreateSocket();
    if (socket->fd < 0)
    {
        DebugConsole->Output("Error: Can't open main server socket\n");
        delete socket;
        return -1;
    }
    int result = socket->Bind(port, bindAddress);
    if (result != 0)
    {
        DebugConsole->Output("cannot bind port \n");
        delete socket;
        return result;
    }
    if (type == 0)
    {
        result = socket->Listen(5);
        if (result != 0)
        {
            DebugConsole->Output("cannot listen on selected port\n");
            delete socket;
            return result;
        }
    }
    else
        socket->SetReceiveBuffer(65536);
    socket->port = port;
    listening = socket;
    return 0;
}

void qbServer::SetId(int serverId)
{
    id = serverId;
    if (listening) listening->id = serverId;
}

// Compares pointers without following them, so it can be asked about a client that has since been
// freed.
bool qbServer::Holds(const qbSocket* socket) const
{
    return std::find(m_clients.begin(), m_clients.end(), socket) != m_clients.end();
}

// Keeps clientCount equal to the size of m_clients, and changes nothing for a socket not in the
// list. Closing and freeing are left to the caller.
bool qbServer::RemoveClient(qbSocket* socket)
{
    auto at = std::find(m_clients.begin(), m_clients.end(), socket);
    if (at == m_clients.end()) return false;
    m_clients.erase(at);
    --clientCount;
    return true;
}

void qbServer::Close()
{
    // Set first, so that a poll or accept loop further up the stack stops when a handler closes
    // the server.
    closed = true;
    if (listening) Network_Retire(listening);
    listening = nullptr;
    // Clients still awaiting their login have no slot: nobody else would ever free them.
    for (qbSocket* client : m_clients)
        if (client->id < 0)
        {
            client->Close();
            client->state = SOCKET_CLOSED;
            Network_Retire(client);
        }
    m_clients.clear();
    clientCount = 0;
}

void qbServer::Process()
{
    if (listening == nullptr || closed || m_busy) return;
    // A connecting socket polls the servers while it waits; a server already in the middle
    // of its own poll (an event handler connecting) is not entered again.
    m_busy = true;
    if (type == 0)
        ProcessTCP();
    else
        ProcessUDP();
    m_busy = false;
}

void qbServer::ProcessUDP()
{
    listening->ReadUDP();
}

void qbServer::AcceptClients()
{
    // A burst of connections is taken a few at a time, so one poll stays short.
    for (int i = 0; i < 16 && !closed && listening; ++i)
    {
        uint32_t address = 0;
        const int fd = listening->Accept(&address);
        if (fd < 0) return;
        qbSocket* client = new qbSocket(type);
        client->InitAccepted(fd, type, true);
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&address);
        snprintf(client->ip, sizeof client->ip, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
        // Clients still logging in count too: with a maximum of 4, three connected and one
        // awaiting its login, a fifth is refused.
        if (clientCount >= maxClients)
        {
            DebugConsole->Output("Client Refused: %s\n", client->ip);
            if (client->Write("KW:BYE", 6) < 6) DebugConsole->Output("send error");
            delete client;
            continue;
        }
        client->debugger = debugger != nullptr;
        // Only a look ahead; the slot is taken after the login, and OnData deals with a table that
        // filled up meanwhile.
        if (!client->debugger && !SocketTable_HasFree())
        {
            delete client;
            continue;
        }
        client->port = listening->port;
        client->state = SOCKET_AWAITING_LOGIN;
        // Widened before the product, so the step from milliseconds to microseconds is done in 64
        // bits: 5000 becomes 5000000.
        client->loginDeadline = GetTimeMicros() + int64_t(Network_LoginTimeLimitMs()) * 1000;
        if (client->Write(NetGreeting, NET_GREETING_SIZE) < NET_GREETING_SIZE)
        {
            DebugConsole->Output("send error");
            delete client;
            continue;
        }
        m_clients.push_back(client);
        ++clientCount;
    }
}

void qbServer::DropClient(qbSocket* client, bool loginFailed)
{
    const bool hadSlot = client->id >= 0;
    if (loginFailed)
        DebugConsole->Output("ERROR: login failed\n");
    else
        DebugConsole->Output("Client(%d) Disconnected: %s\n", client->id, client->ip);
    // Off the list before the callbacks below, so a handler that polls or closes the server no
    // longer meets this client.
    RemoveClient(client);
    // Has to be worked out before state is overwritten with closed.
    const bool wasDebugger = client->debugger && client->state == SOCKET_CONNECTED;
    client->Close();
    client->state = SOCKET_CLOSED;
    if (wasDebugger && debugger && debugger->disconnected) debugger->disconnected(client);
    if (!hadSlot)
    {
        Network_Retire(client);
        return;
    }
    const int freed = SocketTable_FreeBySocket(client);
    // No disconnect event follows a failed login, since no connect event came before it.
    if (!loginFailed && freed >= 0) Network_FireEvent(id, freed, client->port, client->ip, false);
}

bool qbServer::ReadLogin(qbSocket* client)
{
    // Readable with nothing to read means the peer has closed the connection.
    const int waiting = client->Available();
    if (waiting <= 0)
    {
        DropClient(client, false);
        return false;
    }
    uint8_t expected[NET_LOGIN_SIZE];
    Net_LoginReply(expected);
    // Asks for no more than the rest of the login, so bytes sent after it stay in the socket. With
    // 10 bytes already in, at most NET_LOGIN_SIZE - 10 are read.
    int want = NET_LOGIN_SIZE - client->received;
    if (want > waiting) want = waiting;
    client->receive.resize(std::max<size_t>(client->receive.size(), NET_LOGIN_SIZE));
    const int n = client->Read(client->receive.data() + client->received, want);
    if (n <= 0)
    {
        DropClient(client, false);
        return false;
    }
    client->received += n;
    // Nothing is decided on part of the checked words; the login deadline ends a peer that
    // stops half-way.
    if (client->received < NET_LOGIN_CHECKED) return true;
    uint8_t got[NET_LOGIN_CHECKED];
    memcpy(got, client->receive.data(), sizeof got);
    if (!Net_LoginMatches(got, expected, NET_LOGIN_CHECKED))
    {
        explicit_bzero(client->receive.data(), size_t(client->received));
        DropClient(client, true);
        return false;
    }
    if (client->received < NET_LOGIN_SIZE) return true;
    OnData(client, client->receive.data(), client->received);
    explicit_bzero(client->receive.data(), NET_LOGIN_SIZE);
    return client->state != SOCKET_CLOSED;
}

void qbServer::OnData(qbSocket* socket, const uint8_t* bytes, int length)
{
    if (socket->state == SOCKET_AWAITING_LOGIN)
    {
        uint8_t expected[NET_LOGIN_SIZE];
        Net_LoginReply(expected);
        uint8_t got[NET_LOGIN_CHECKED] = {};
        if (length >= NET_LOGIN_CHECKED) memcpy(got, bytes, sizeof got);
        // The length test refuses a login too short to check; got holds only zeros then.
        if (!Net_LoginMatches(got, expected, NET_LOGIN_CHECKED) || length < NET_LOGIN_CHECKED)
        {
            DropClient(socket, true);
            return;
        }
        socket->ResetReceive();
        if (debugger)
        {
            // The debugger's client takes no socket-table slot and raises no events.
            uint8_t answer[NET_ANSWER_SIZE];
            Net_LoginAnswer(answer);
            socket->Write(answer, NET_ANSWER_SIZE);
            socket->state = SOCKET_CONNECTED;
            if (debugger->connected) debugger->connected(socket);
            return;
        }
        const int slot = SocketTable_Alloc();
        if (slot < 0)
        {
            // Every slot was taken while the client logged in.
            RemoveClient(socket);
            socket->Close();
            socket->state = SOCKET_CLOSED;
            Network_Retire(socket);
            return;
        }
        // The slot is filled before the connect event, whose handler is given its number.
        SocketTable_Adopt(slot, socket);
        socket->id = slot;
        uint8_t answer[NET_ANSWER_SIZE];
        Net_LoginAnswer(answer);
        socket->Write(answer, NET_ANSWER_SIZE);
        socket->state = SOCKET_CONNECTED;
        DebugConsole->Output("Client(%d) Connected: %s\n", slot, socket->ip);
        Network_FireEvent(id, slot, socket->port, socket->ip, true);
        return;
    }
    socket->Deliver(length, bytes);
}

void qbServer::ProcessTCP()
{
    const int64_t now = GetTimeMicros();
    m_poll.clear();
    m_poll.push_back({listening->fd, POLLIN, 0});
    // Handlers and AcceptClients change m_clients, so the loop below walks this copy. m_poll[0] is
    // the listening socket, which puts m_snapshot[i] at m_poll[i + 1].
    m_snapshot.clear();
    // Collected first, as DropClient erases from the list being walked.
    m_late.clear();
    for (qbSocket* client : m_clients)
    {
        if (client->state == SOCKET_AWAITING_LOGIN && now > client->loginDeadline)
            m_late.push_back(client);
        else
        {
            m_poll.push_back({client->fd, POLLIN, 0});
            m_snapshot.push_back(client);
        }
    }
    for (qbSocket* late : m_late)
        DropClient(late, true);
    const int ready = poll(m_poll.data(), m_poll.size(), 0);
    // The debugger's client is served at every poll, so that a peer that stops half-way
    // through a request can be dropped.
    if (ready <= 0 && !debugger) return;
    if (ready > 0 && (m_poll[0].revents & POLLIN)) AcceptClients();
    for (size_t i = 0; i < m_snapshot.size(); ++i)
    {
        if (closed) return;
        qbSocket* client = m_snapshot[i];
        // Hang-ups and errors count as readable, so the read that follows finds the broken
        // connection.
        const bool readable = ready > 0 && (m_poll[i + 1].revents & (POLLIN | POLLHUP | POLLERR));
        const bool debuggerClient = client->debugger && client->state == SOCKET_CONNECTED;
        if (!readable && !debuggerClient) continue;
        // An event handler may have destroyed it meanwhile.
        if (!Holds(client) || client->state == SOCKET_CLOSED) continue;
        if (client->state == SOCKET_AWAITING_LOGIN)
        {
            if (!ReadLogin(client)) continue;
            // Bytes sent after the login are read at the next poll.
            continue;
        }
        if (debuggerClient)
        {
            // A false answer, or a debugger without serve, ends the client, provided the server is
            // open and still holds it.
            const bool keep = debugger && debugger->serve && debugger->serve(client, readable);
            if (closed) return;
            if (Holds(client) && client->state != SOCKET_CLOSED && !keep) DropClient(client, false);
            continue;
        }
        // Delivery can run handlers, hence both checks afterwards before client is used again.
        const ReadResult r = client->ReadTCP(this);
        if (closed) return;
        if (!Holds(client) || client->state == SOCKET_CLOSED) continue;
        if (r == ReadResult::Nothing || r == ReadResult::Refused) DropClient(client, false);
    }
}
