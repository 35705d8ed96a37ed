/*
 * Runs the local servers that the transport tests talk to. CLoopbackServer listens on a port
 * picked by the kernel; its accept thread gives each connection a thread that reads a request,
 * records it under m_lock and lets the test's handler send the reply. The waits for input use 50
 * ms polls, so that setting m_stop ends the threads soon and the destructor can join them.
 * CSelfSignedServer instead starts openssl as a child process with a fresh certificate and waits
 * until its port accepts connections.
 */
#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
// Binding to port 0 makes the kernel choose a free port, which getsockname then tells. The socket
// is closed again so that openssl, which needs the number on its command line, can bind the port
// itself.
int FreePort()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}
} // namespace

CLoopbackServer::CLoopbackServer(LoopbackHandler handler) : m_handler(std::move(handler))
{
    m_listen = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(m_listen, 16);
    socklen_t size = sizeof address;
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    // The thread starts last because AcceptLoop uses m_listen, which must be listening by then.
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

// The acceptor is joined first: it alone adds to m_connections and polls m_listen, so after that
// the socket can be closed and the vector walked without the lock.
CLoopbackServer::~CLoopbackServer()
{
    m_stop = true;
    m_acceptor.join();
    close(m_listen);
    for (std::thread& t : m_connections)
        t.join();
}

std::string CLoopbackServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

// Returns a copy, as connection threads may append while the test looks at it.
std::vector<LoopbackRequest> CLoopbackServer::Requests()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

// Each line in extraHeaders must bring its own "\r\n", since the blank line that ends the headers
// follows directly.
std::string CLoopbackServer::Reply(int status, const std::string& reason, const std::string& body,
                                   const std::string& extraHeaders)
{
    return "HTTP/1.1 " + std::to_string(status) + " " + reason +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" + extraHeaders +
           "\r\n" + body;
}

void CLoopbackServer::AcceptLoop()
{
    while (!m_stop)
    {
        pollfd p{m_listen, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        int fd = accept(m_listen, nullptr, nullptr);
        if (fd < 0) continue;
        std::lock_guard<std::mutex> guard(m_lock);
        m_connections.emplace_back([this, fd] { Serve(fd); });
    }
}

void CLoopbackServer::Serve(int fd)
{
    std::string data;
    char chunk[4096];
    size_t headerEnd = std::string::npos;
    size_t wanted = 0;
    while (!m_stop)
    {
        // The 4 is the blank line's "\r\n\r\n". With headers ending at 60 and a body of 5, reading
        // stops at 69 bytes.
        if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + wanted) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        data.append(chunk, size_t(n));
        // The search covers all data so far, so an end mark split between two reads is still
        // found.
        if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos)
        {
            const std::string head = data.substr(0, headerEnd);
            size_t at = head.find("\r\nContent-Length: ");
            if (at == std::string::npos) at = head.find("\r\ncontent-length: ");
            // 18 is the length of "\r\nContent-Length: ". Without that header wanted stays 0 and
            // the request ends at the blank line.
            if (at != std::string::npos) wanted = size_t(std::atol(head.c_str() + at + 18));
        }
    }
    // A peer that leaves before the blank line is neither recorded nor answered.
    if (headerEnd != std::string::npos)
    {
        LoopbackRequest request;
        const std::string head = data.substr(0, headerEnd);
        const size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        const size_t space = first.find(' ');
        request.method = first.substr(0, space);
        // The path lies between the first and last space: in "GET /a HTTP/1.1" these are 3 and 6,
        // which leaves the 2 characters "/a".
        request.path = first.substr(space + 1, first.rfind(' ') - space - 1);
        request.rawHeaders = lineEnd == std::string::npos ? "" : head.substr(lineEnd + 2) + "\r\n";
        request.body = data.substr(headerEnd + 4);
        {
            // Recorded before the handler runs, so a test holding the reply finds its request in
            // Requests(). The lock is released first, so a handler may call Requests() too.
            std::lock_guard<std::mutex> guard(m_lock);
            m_requests.push_back(request);
        }
        m_handler(request,
                  [this, fd](const std::string& bytes)
                  {
                      size_t sent = 0;
                      while (sent < bytes.size() && !m_stop)
                      {
                          // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL
                          // turns a vanished peer into an error result; otherwise SIGPIPE could
                          // end the test process.
                          ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                          if (n <= 0) return false;
                          sent += size_t(n);
                      }
                      return sent == bytes.size();
                  });
    }
    shutdown(fd, SHUT_WR);
    close(fd);
}

CSelfSignedServer::CSelfSignedServer(const std::string& folder)
{
    const std::string key = folder + "/key.pem", cert = folder + "/cert.pem";
    const std::string make =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -keyout '" + key + "' -out '" +
        cert + "' >/dev/null 2>&1";
    // A failure here or below leaves m_ready false, which is how the test learns of it through
    // Ready().
    if (std::system(make.c_str()) != 0) return;
    m_port = FreePort();
    const std::string port = std::to_string(m_port);
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const char* argv[] = {"openssl", "s_server",  "-accept", port.c_str(), "-cert", cert.c_str(),
                          "-key",    key.c_str(), "-www",    "-quiet",     nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "openssl", &actions, nullptr, const_cast<char* const*>(argv), environ) == 0)
        m_pid = pid;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(out[0]);
    // Ready once the port takes connections.
    for (int i = 0; i < 100 && m_pid > 0 && !m_ready; ++i)
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(m_port));
        m_ready = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (!m_ready) usleep(50000);
    }
}

CSelfSignedServer::~CSelfSignedServer()
{
    // The guard matters, since kill with a pid of -1 would signal every process this one may
    // signal. waitpid then reaps the child, so no zombie is left.
    if (m_pid > 0)
    {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}
