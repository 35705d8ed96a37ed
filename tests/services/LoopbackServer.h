// A small HTTP/1.1 server on 127.0.0.1 for the transport tests: one thread accepts, one
// thread per connection answers through the test's handler, one request per connection.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct LoopbackRequest
{
    std::string method;
    std::string path;
    std::string rawHeaders; // the request's header lines as received
    std::string body;
};

// Sends the reply through send (which answers false once the peer is gone).
using LoopbackHandler =
    std::function<void(const LoopbackRequest&, const std::function<bool(const std::string&)>& send)>;

class CLoopbackServer
{
  public:
    explicit CLoopbackServer(LoopbackHandler handler);
    ~CLoopbackServer();
    CLoopbackServer(const CLoopbackServer&) = delete;
    CLoopbackServer& operator=(const CLoopbackServer&) = delete;

    int Port() const { return m_port; }
    std::string Url(const std::string& path) const;
    std::vector<LoopbackRequest> Requests();

    // A whole reply with a Content-Length.
    static std::string Reply(int status, const std::string& reason, const std::string& body,
                             const std::string& extraHeaders = "");

  private:
    void AcceptLoop();
    void Serve(int fd);

    LoopbackHandler m_handler;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_acceptor;
    std::mutex m_lock;
    std::vector<std::thread> m_connections;
    std::vector<LoopbackRequest> m_requests;
};

// `openssl s_server` on a certificate made for the test (self-signed, for localhost).
class CSelfSignedServer
{
  public:
    CSelfSignedServer(const std::string& folder);
    ~CSelfSignedServer();
    CSelfSignedServer(const CSelfSignedServer&) = delete;
    CSelfSignedServer& operator=(const CSelfSignedServer&) = delete;
    bool Ready() const { return m_ready; }
    int Port() const { return m_port; }

  private:
    int m_pid = -1;
    int m_port = 0;
    bool m_ready = false;
};
