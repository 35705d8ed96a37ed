// The networking built-ins ("Networking.." in the module table): sockets and servers by their
// slot in the socket table. Ids are read without a kind test (anything but a number names no
// slot); the sizes of the sending built-ins are held to the buffer's own size.

#include "data/buffer/BufferTable.h"
#include "runtime/BuiltinArgs.h"
#include "runtime/BuiltinFunction.h"
#include "runtime/CheckArguments.h"
#include "runtime/RuntimeError.h"
#include "services/net/Network.h"

#include <iterator>
#include <string>

namespace
{

// Gives its callers nothing to test: creation simply goes on after the report if the report
// returns.
void ReportBluetooth(int type)
{
    if (type == 2) ReportRuntimeError("Error: Bluetooth not yet implemented");
}

// The socket a sending built-in acts on: the slot's own, or a server's listening socket.
qbSocket* SendingSocket(const VMValue* args, int i)
{
    // Anything but a number reads as -1, which names no slot, so the callers see a null socket and
    // keep their failure answer.
    SocketSlot* slot = SocketTable_Get(Arg_ReadInt32Or(args, i, -1));
    if (slot == nullptr) return nullptr;
    // A server slot is tested first, since its own socket field is not the one to send through.
    if (slot->server) return slot->server->listening;
    return slot->socket;
}

// The first size bytes of a buffer, never more than it holds.
bool BufferBytes(const VMValue* args, int bufferArg, int sizeArg, const uint8_t** bytes, int* size)
{
    // The outputs are written only on success. They point into the buffer without copying, so they
    // hold only as long as the buffer is neither freed nor resized; callers use them at once.
    IBuffer* buffer = Buffer_Get(Arg_ReadInt32Or(args, bufferArg, -1));
    if (buffer == nullptr) return false;
    int n = Arg_ReadInt32(args, sizeArg);
    // Both ends are clamped: for a 16-byte buffer, a size of -3 becomes 0 and a size of 100
    // becomes 16.
    if (n < 0) n = 0;
    if (n > buffer->m_Size) n = buffer->m_Size;
    *bytes = buffer->m_pData;
    *size = n;
    return true;
}

void F_NetworkCreateSocket(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    // The failure answer is stored first, so every early return below gives -1 without further
    // work.
    VMValue_SetReal(result, -1);
    if (!CheckArguments(argc, args, 1, VALUE_REAL)) return;
    const int type = Arg_ReadInt32(args, 0);
    ReportBluetooth(type);
    // The slot is taken before the socket is created, so a full table costs no allocation.
    const int slot = SocketTable_Alloc();
    if (slot < 0) return;
    qbSocket* socket = new qbSocket(type);
    socket->id = slot;
    socket->SetReceiveBuffer(65536);
    // Type 1 is opened at once; the other types get no open call here.
    if (type == 1) socket->OpenPlain();
    // From here on the table holds the socket, and the other built-ins reach it by the slot number
    // returned below.
    SocketTable_Get(slot)->socket = socket;
    VMValue_SetReal(result, slot);
}

void F_NetworkCreateServer(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    VMValue_SetReal(result, -1);
    if (!CheckArguments(argc, args, 3, VALUE_REAL, VALUE_REAL, VALUE_REAL)) return;
    const int type = Arg_ReadInt32(args, 0);
    const int port = Arg_ReadInt32(args, 1);
    const int maxClients = Arg_ReadInt32(args, 2);
    // The limit is tested before a slot is taken, so a refused count leaves the table as it was.
    // Both 1 and NET_MAX_SERVER_CLIENTS are allowed.
    if (maxClients < 1 || maxClients > NET_MAX_SERVER_CLIENTS)
    {
        ReportRuntimeError("Illegal number of clients for server");
        return;
    }
    ReportBluetooth(type);
    const int slot = SocketTable_Alloc();
    if (slot < 0) return;
    qbServer* server = new qbServer();
    // A failed start has to undo both steps: the server is deleted and the slot is marked free.
    // Without the second, each failed attempt would use up one slot for good.
    if (server->Init(type, port, maxClients) < 0)
    {
        delete server;
        SocketTable_Get(slot)->inUse = false;
        return;
    }
    server->SetId(slot);
    // The server is entered in the table only after Init succeeded, so a slot never names one that
    // failed to start.
    SocketTable_Get(slot)->server = server;
    VMValue_SetReal(result, slot);
}

// Shared body of the two connect built-ins; greeting chooses between Connect and ConnectRaw. The
// socket's own answer becomes the result, and -1 stands for every call refused before that.
void Connect(VMValue* result, int argc, VMValue* args, bool greeting)
{
    VMValue_SetReal(result, -1);
    if (!CheckArguments(argc, args, 3, VALUE_REAL, VALUE_STRING, VALUE_REAL)) return;
    SocketSlot* slot = SocketTable_Get(Arg_ReadInt32Or(args, 0, -1));
    // A server's slot has no socket of its own, so it is refused here just like an unknown id.
    if (slot == nullptr || slot->socket == nullptr) return;
    // The wait for the greeting polls the servers, whose event handlers may destroy this
    // socket: it must outlive the call.
    CNetworkPass pass;
    // The host is copied out of the arguments, so the text stays valid whatever event handlers do
    // to script values during the wait.
    const std::string host = Arg_ReadText(args, 1) ? Arg_ReadText(args, 1) : "";
    const int port = Arg_ReadInt32(args, 2);
    qbSocket* socket = slot->socket;
    VMValue_SetReal(result,
                    greeting ? socket->Connect(host.c_str(), port) : socket->ConnectRaw(host.c_str(), port));
}

void F_NetworkConnect(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    Connect(result, argc, args, true);
}

void F_NetworkConnectRaw(VMValue* result, CInstance*, CInstance*, int argc, VMValue* args)
{
    Connect(result, argc, args, false);
}

// Differs from F_NetworkSendRaw only in the last call, SendPacket instead of Write. A bad socket
// or buffer answers -1 without a report.
void F_NetworkSendPacket(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, -1);
    qbSocket* socket = SendingSocket(args, 0);
    const uint8_t* bytes = nullptr;
    int size = 0;
    if (socket == nullptr || !BufferBytes(args, 1, 2, &bytes, &size)) return;
    VMValue_SetReal(result, socket->SendPacket(bytes, size));
}

void F_NetworkSendRaw(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, -1);
    qbSocket* socket = SendingSocket(args, 0);
    const uint8_t* bytes = nullptr;
    int size = 0;
    if (socket == nullptr || !BufferBytes(args, 1, 2, &bytes, &size)) return;
    VMValue_SetReal(result, socket->Write(bytes, size));
}

// Failure is 0 here, not -1 as in the other sending built-ins. A missing socket is silent, while
// an unknown buffer is reported.
void F_NetworkSendBroadcast(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, 0);
    qbSocket* socket = SendingSocket(args, 0);
    if (socket == nullptr) return;
    const uint8_t* bytes = nullptr;
    int size = 0;
    // Argument 1 is the port, which moves the buffer and the size to 2 and 3.
    if (!BufferBytes(args, 2, 3, &bytes, &size))
    {
        ReportRuntimeError("Illegal Buffer ID");
        return;
    }
    VMValue_SetReal(result, socket->SendBroadcast(Arg_ReadInt32(args, 1), bytes, size));
}

// The arguments run socket, host, port, buffer, size. A host that is no text is passed on as an
// empty one rather than as null.
void F_NetworkSendUdp(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, -1);
    qbSocket* socket = SendingSocket(args, 0);
    const uint8_t* bytes = nullptr;
    int size = 0;
    if (socket == nullptr || !BufferBytes(args, 3, 4, &bytes, &size)) return;
    const char* host = Arg_ReadText(args, 1);
    VMValue_SetReal(result, socket->SendPacketTo(host ? host : "", Arg_ReadInt32(args, 2), bytes, size));
}

void F_NetworkResolve(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    const char* host = Arg_ReadText(args, 0);
    // The temporary string from ResolveToText lives until the end of this statement, which is long
    // enough for the result to be set from its text.
    VMValue_SetString(result, host ? ResolveToText(host).c_str() : "");
}

// Touches no socket: it answers 0 and reports when argument 1 names no buffer.
void F_NetworkReceivePacket(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, 0);
    if (Buffer_Get(Arg_ReadInt32Or(args, 1, -1)) == nullptr) ReportRuntimeError("Illegal Buffer ID");
}

// The answer is -1 in every case, so a script cannot read from it whether a socket was destroyed.
void F_NetworkDestroy(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    VMValue_SetReal(result, -1);
    Network_DestroySocket(Arg_ReadInt32Or(args, 0, -1));
}

void F_NetworkSetTimeout(VMValue* result, CInstance*, CInstance*, int, VMValue* args)
{
    qbSocket* socket = SendingSocket(args, 0);
    // Without a socket the result is left as the caller had set it.
    if (socket == nullptr) return;
    VMValue_SetReal(result, socket->SetTimeouts(Arg_ReadInt32(args, 1), Arg_ReadInt32(args, 2)));
}

// The create and connect routines also check their arguments themselves; the rest rely on the
// counts given here. F_NetworkSendUdp, for example, reads up to index 4 and so needs 5.
const BuiltinRow NetworkRows[] = {
    {"network_create_socket", F_NetworkCreateSocket, 1},
    {"network_create_server", F_NetworkCreateServer, 3},
    {"network_connect", F_NetworkConnect, 3},
    {"network_connect_raw", F_NetworkConnectRaw, 3},
    {"network_send_packet", F_NetworkSendPacket, 3},
    {"network_send_raw", F_NetworkSendRaw, 3},
    {"network_send_broadcast", F_NetworkSendBroadcast, 4},
    {"network_send_udp", F_NetworkSendUdp, 5},
    {"network_resolve", F_NetworkResolve, 1},
    {"network_receive_packet", F_NetworkReceivePacket, 3},
    {"network_destroy", F_NetworkDestroy, 1},
    {"network_set_timeout", F_NetworkSetTimeout, 3},
};
// Fails the build when a row is added or lost without this number being changed as well.
static_assert(std::size(NetworkRows) == 12);

} // namespace

// The table is cleared before the names are registered, so no built-in can meet a slot that was
// not set up. Calling this while sockets are open would drop their slots.
void InitNetworkFunctions()
{
    SocketTable_Clear();
    BuiltinFunction_RegisterRows(NetworkRows);
}
