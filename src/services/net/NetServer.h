// A listening TCP or UDP endpoint and the clients it accepted.
//
// A TCP client is greeted at once but takes a socket-table slot (its id) only when its login
// reply arrives; a client that says nothing within the login time limit
// (`Network_LoginTimeLimitMs`) is dropped, so a silent peer holds no slot for long. Clients
// awaiting their login count toward the maximum. A client that leaves before its login raises
// no event. Sockets are watched with poll(), never select(), and waited on for no time.
#pragma once

#include "services/net/NetSocket.h"

#include <poll.h>
#include <vector>

// The remote debugger's server: its one client takes no socket-table slot and raises no
// networking events; once logged in, what it sends is read by the debugger link, which the
// world installs. Routines may be null.
struct NetDebuggerLink
{
    void (*connected)(qbSocket* client);
    // Called at every poll, readable or not: reads what the client sent; false when it left,
    // broke the protocol or stalled (it is dropped then).
    bool (*serve)(qbSocket* client, bool readable);
    void (*disconnected)(qbSocket* client);
};

class qbServer
{
  public:
    qbServer();
    ~qbServer(); // Close
    qbServer(const qbServer&) = delete;
    qbServer& operator=(const qbServer&) = delete;

    // 0, or negative (the listening socket could not be made, bound or listened on).
    int Init(int type, int port, int maxClients);
    void SetId(int id);
    void Process();
    // Whether it was held; a held client is forgotten and the count lowered.
    bool RemoveClient(qbSocket* socket);
    // One received unit of a client (or of the UDP listening socket).
    void OnData(qbSocket* socket, const uint8_t* bytes, int length);
    // Closes the listening socket and the clients that have no slot yet; clients with a slot
    // keep it.
    void Close();

    qbSocket* listening = nullptr;
    int id = -1;
    int type = 0;
    int maxClients = 1014;
    int clientCount = 0;
    bool closed = false;
    // Set before Init: the debugger's link (null for a game's server) and the local address to
    // listen on (network order; 0 any).
    NetDebuggerLink* debugger = nullptr;
    uint32_t bindAddress = 0;

  private:
    void ProcessTCP();
    void ProcessUDP();
    void AcceptClients();
    // The login reply, read exactly; false when the client was dropped.
    bool ReadLogin(qbSocket* client);
    void DropClient(qbSocket* client, bool loginFailed);
    bool Holds(const qbSocket* socket) const;

    std::vector<qbSocket*> m_clients;
    std::vector<qbSocket*> m_snapshot;
    std::vector<qbSocket*> m_late;
    std::vector<pollfd> m_poll;
    bool m_busy = false;
};
