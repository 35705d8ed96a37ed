// The socket table (64 slots; a socket or server id is its slot's index), the per-step
// network poll and the networking events.
//
// Networking events (other-event 68) run at once, inside the poll, on the main thread, with
// async_load holding the one event map every networking event reuses (created with 8 buckets,
// cleared before each event; made again when a game destroyed it). async_load is given back
// its previous value afterwards, so a poll run from inside another event's handler (a
// connecting socket waits by polling the servers) leaves that event's map in place.
// The world installs the routine that runs the event on its instances; without one the
// maps and buffers are still made, and nothing runs.
//
// Sockets and servers destroyed while a poll is under way (by an event handler) are closed
// at once and deleted when the outermost poll ends, so the poll never touches freed memory.
#pragma once

#include "services/net/NetServer.h"
#include "services/net/NetSocket.h"

#include <cstdint>

constexpr int NET_SOCKET_SLOTS = 64;
constexpr int NET_MAX_SERVER_CLIENTS = 1014;

struct SocketSlot
{
    bool inUse = false;
    bool serverOwned = false;
    qbSocket* socket = nullptr;
    qbServer* server = nullptr;
};

// The slot of an id, or null for an id outside 0..63 or a slot not in use.
SocketSlot* SocketTable_Get(int id);
void SocketTable_Clear();
int SocketTable_Alloc();
bool SocketTable_HasFree();
// Puts a server's client into a slot taken for it (server-owned).
void SocketTable_Adopt(int slot, qbSocket* client);
// Frees the first slot holding the socket (deleting it); the slot index, or -1.
int SocketTable_FreeBySocket(qbSocket* socket);

void Network_Poll();
void Network_PollServers();
void Network_DestroySocket(int id);
void Network_Shutdown();

// Held while sockets may be in use further up the stack (a poll, a connecting built-in):
// what is destroyed meanwhile is deleted when the outermost pass ends.
class CNetworkPass
{
  public:
    CNetworkPass();
    ~CNetworkPass();
    CNetworkPass(const CNetworkPass&) = delete;
    CNetworkPass& operator=(const CNetworkPass&) = delete;
};

// Deletes now, or when the outermost pass ends.
void Network_Retire(qbSocket* socket);
void Network_Retire(qbServer* server);

void Network_FireEvent(int serverId, int socketId, int port, const char* ip, bool connected);
void Network_FireDataEvent(int socketId, int bufferId, int size, const char* ip, int port);
void Network_ResetEventMap();

// Runs other-event 68 on the instances: the data form (every instance, as the asynchronous
// events) or the connection form (no events while a room change is pending).
using NetworkEventRunner = void (*)(bool dataEvent);
void Network_SetEventRunner(NetworkEventRunner runner);

// Where network_send_broadcast sends: 255.255.255.255 unless set (tests use
// 127.255.255.255). False for a text that is no dotted IPv4 address.
bool Network_SetBroadcastAddress(const char* dotted);
uint32_t Network_BroadcastAddress(); // network order

// How long a server's new client may take to send its login reply (5000 ms unless set).
void Network_SetLoginTimeLimitMs(int ms);
int Network_LoginTimeLimitMs();
