// Bytes from a network peer: the first byte picks the path (a plain TCP socket, a server's
// client before and after its login reply, or datagrams) and how the rest is cut into the
// pieces the peer sends; every piece is read as the poll reads it. Nothing a peer sends may
// read or allocate beyond what the framing rules allow, and everything is freed again.
#include "data/buffer/BufferTable.h"
#include "data/ds/DsCommon.h"
#include "services/net/Network.h"

#include <cstddef>
#include <cstdint>
#include <sys/socket.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const int mode = data[0] & 3;
    const size_t piece = 1 + (data[0] >> 2) * 7;
    ++data;
    --size;
    int ends[2];
    if (socketpair(AF_UNIX, mode == 3 ? SOCK_DGRAM : SOCK_STREAM, 0, ends) != 0) return 0;
    {
        // Deletion of whatever a drop frees waits for the end of the pass, as in a poll.
        CNetworkPass pass;
        qbServer server;
        qbSocket* socket = new qbSocket(mode == 3 ? 1 : 0);
        socket->InitAccepted(ends[0], socket->type, true);
        socket->state = mode == 1 ? SOCKET_AWAITING_LOGIN : SOCKET_CONNECTED;
        bool owned = true;
        size_t at = 0;
        if (mode == 1)
        {
            // The login reply goes to the server as one unit; a refused one drops the client.
            const int n = size < NET_LOGIN_SIZE ? int(size) : NET_LOGIN_SIZE;
            server.OnData(socket, data, n);
            owned = false; // the table or the retired list has it now
            at = size_t(n);
        }
        while (at < size && socket->state != SOCKET_CLOSED)
        {
            const size_t n = size - at < piece ? size - at : piece;
            if (send(ends[1], data + at, n, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) break;
            at += n;
            if (mode == 3)
                socket->ReadUDP();
            else if (socket->ReadTCP(mode == 0 ? nullptr : &server) == ReadResult::Refused)
                break;
        }
        if (owned) delete socket;
    }
    close(ends[1]);
    Network_Shutdown();
    Buffer_FreeAll();
    Ds_FreeAll();
    return 0;
}
