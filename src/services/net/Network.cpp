/*
 * Tracks sockets and servers in a fixed table, polls them, and reports network activity to scripts
 * through one shared map. Each poll walks the slots inside a CNetworkPass. An event handler may
 * destroy a slot during that walk, so PollDepth decides whether Network_Retire deletes at once or
 * parks the object until the outermost pass ends. The table, map, depth and retired lists are
 * plain shared state with no lock, so calls must stay on one thread.
 */
#include "services/net/Network.h"

#include "data/AsyncEvent.h"
#include "data/ds/DsMap.h"

#include <arpa/inet.h>
#include <vector>

namespace
{
SocketSlot Slots[NET_SOCKET_SLOTS];
int EventMap = -1;
uint64_t EventMapSerial = 0;
NetworkEventRunner EventRunner = nullptr;
uint32_t BroadcastAddress = 0xffffffffu;
int LoginTimeLimitMs = 5000;

int PollDepth = 0;
std::vector<qbSocket*> RetiredSockets;
std::vector<qbServer*> RetiredServers;

void RunEvent(bool dataEvent)
{
    const int32_t previous = AsyncLoadMap;
    AsyncLoadMap = EventMap;
    if (EventRunner) EventRunner(dataEvent);
    AsyncLoadMap = previous;
}
} // namespace

CNetworkPass::CNetworkPass()
{
    ++PollDepth;
}

CNetworkPass::~CNetworkPass()
{
    // An inner pass only lowers the count. Once it reaches 0, a Network_Retire called from a
    // destructor below deletes directly instead of adding to these lists.
    if (--PollDepth > 0) return;
    // Deleting a server may retire its sockets: servers first.
    while (!RetiredServers.empty())
    {
        qbServer* s = RetiredServers.back();
        RetiredServers.pop_back();
        delete s;
    }
    for (qbSocket* s : RetiredSockets)
        delete s;
    RetiredSockets.clear();
}

SocketSlot* SocketTable_Get(int id)
{
    if (id < 0 || id >= NET_SOCKET_SLOTS || !Slots[id].inUse) return nullptr;
    return &Slots[id];
}

void SocketTable_Clear()
{
    // Pointers are dropped here without closing or deleting what they point to;
    // Network_DestroySocket does that.
    for (SocketSlot& s : Slots)
        s = SocketSlot{};
}

int SocketTable_Alloc()
{
    for (int i = 0; i < NET_SOCKET_SLOTS; ++i)
        if (!Slots[i].inUse)
        {
            // The lowest free index wins, so with 0, 1 and 3 taken the new id is 2.
            Slots[i] = SocketSlot{};
            Slots[i].inUse = true;
            return i;
        }
    return -1;
}

bool SocketTable_HasFree()
{
    for (const SocketSlot& s : Slots)
        if (!s.inUse) return true;
    return false;
}

void SocketTable_Adopt(int slot, qbSocket* client)
{
    // inUse is not set here, so the slot must already come from SocketTable_Alloc. The flag makes
    // Network_Poll skip the socket.
    Slots[slot].serverOwned = true;
    Slots[slot].socket = client;
}

int SocketTable_FreeBySocket(qbSocket* socket)
{
    for (int i = 0; i < NET_SOCKET_SLOTS; ++i)
        if (Slots[i].inUse && Slots[i].socket == socket)
        {
            // The slot is emptied before the socket is retired, since outside a pass the delete
            // happens at once and would leave a dangling pointer in the table.
            Slots[i] = SocketSlot{};
            Network_Retire(socket);
            return i;
        }
    return -1;
}

void Network_Retire(qbSocket* socket)
{
    if (socket == nullptr) return;
    if (PollDepth > 0)
    {
        socket->Close();
        socket->state = SOCKET_CLOSED;
        RetiredSockets.push_back(socket);
    }
    else
        delete socket;
}

void Network_Retire(qbServer* server)
{
    if (server == nullptr) return;
    server->Close();
    if (PollDepth > 0)
        RetiredServers.push_back(server);
    else
        delete server;
}

void Network_Poll()
{
    CNetworkPass pass;
    for (int i = 0; i < NET_SOCKET_SLOTS; ++i)
    {
        // The reference stays valid if a handler frees the slot, because Slots is a fixed array.
        SocketSlot& s = Slots[i];
        if (!s.inUse) continue;
        if (s.server)
            s.server->Process();
        else if (s.socket && !s.serverOwned && !s.socket->receive.empty())
        {
            if (s.socket->type == 0)
                s.socket->ReadTCP(nullptr);
            else if (s.socket->type == 1)
                s.socket->ReadUDP();
        }
    }
}

void Network_PollServers()
{
    CNetworkPass pass;
    for (SocketSlot& s : Slots)
        if (s.inUse && s.server) s.server->Process();
}

void Network_DestroySocket(int id)
{
    SocketSlot* slot = SocketTable_Get(id);
    if (slot == nullptr) return;
    // Both pointers are copied out before the slot is cleared, so a nested call with the same id
    // finds nothing to destroy.
    qbServer* server = slot->server;
    qbSocket* socket = slot->socket;
    *slot = SocketSlot{};
    if (server) Network_Retire(server);
    if (socket)
    {
        // Any server still in the table is told to drop this client before the socket can be
        // deleted.
        for (SocketSlot& s : Slots)
            if (s.inUse && s.server) s.server->RemoveClient(socket);
        socket->Close();
        socket->state = SOCKET_CLOSED;
        Network_Retire(socket);
    }
}

void Network_Shutdown()
{
    {
        // This pass delays the deletes until all slots are emptied.
        CNetworkPass pass;
        for (int i = 0; i < NET_SOCKET_SLOTS; ++i)
            Network_DestroySocket(i);
    }
    // The map goes with the ds tables.
    EventMap = -1;
    EventMapSerial = 0;
}

void Network_ResetEventMap()
{
    CDS_Map* map = EventMap >= 0 ? DsMap_Get(EventMap) : nullptr;
    // The serial is compared as well as the id, so a different map that now has the old id is not
    // cleared by mistake.
    if (map && map->Serial() == EventMapSerial)
    {
        map->Clear();
        return;
    }
    EventMap = DsMap_Create(8);
    map = DsMap_Get(EventMap);
    EventMapSerial = map ? map->Serial() : 0;
}

void Network_FireEvent(int serverId, int socketId, int port, const char* ip, bool connected)
{
    Network_ResetEventMap();
    DsMap_AddReal(EventMap, "type", connected ? 1 : 2);
    DsMap_AddReal(EventMap, "id", serverId);
    DsMap_AddReal(EventMap, "socket", socketId);
    DsMap_AddReal(EventMap, "port", port);
    DsMap_AddString(EventMap, "ip", ip);
    RunEvent(false);
}

void Network_FireDataEvent(int socketId, int bufferId, int size, const char* ip, int port)
{
    Network_ResetEventMap();
    DsMap_AddReal(EventMap, "type", 3);
    // Here "id" is the receiving socket; connection events put the server there and the client
    // under "socket".
    DsMap_AddReal(EventMap, "id", socketId);
    DsMap_AddReal(EventMap, "buffer", bufferId);
    DsMap_AddReal(EventMap, "size", size);
    DsMap_AddString(EventMap, "ip", ip);
    DsMap_AddReal(EventMap, "port", port);
    RunEvent(true);
}

void Network_SetEventRunner(NetworkEventRunner runner)
{
    EventRunner = runner;
}

bool Network_SetBroadcastAddress(const char* dotted)
{
    in_addr a{};
    // inet_pton returns 1 only for a valid address, so bad text leaves the previous setting.
    if (dotted == nullptr || inet_pton(AF_INET, dotted, &a) != 1) return false;
    BroadcastAddress = a.s_addr;
    return true;
}

uint32_t Network_BroadcastAddress()
{
    return BroadcastAddress;
}

void Network_SetLoginTimeLimitMs(int ms)
{
    LoginTimeLimitMs = ms;
}

int Network_LoginTimeLimitMs()
{
    return LoginTimeLimitMs;
}
