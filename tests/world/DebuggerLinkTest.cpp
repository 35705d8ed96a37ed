// The debugger link in process: a client logs in over loopback while the test serves the link
// as frames would, then a modal dialog holds the main thread and the keep-alive service answers.
#include "input/dialog/ModalDialog.h"
#include "support/DebugClient.h"
#include "support/ScriptedUserDialog.h"
#include "world/debugger/DebugLink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
// A message box that stays open until the flag is set (or ten seconds pass).
class CHeldDialog : public CScriptedUserDialog
{
  public:
    explicit CHeldDialog(std::atomic<bool>* release) : m_release(release) {}
    void Message(const char*, const char*) override
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!*m_release && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

  private:
    std::atomic<bool>* m_release;
};
} // namespace

TEST(DebuggerLink, AModalDialogDoesNotStopTheLink)
{
    const int port = DebugFreePort();
    ASSERT_TRUE(Debug_StartServer(port, "", 0));
    std::atomic<bool> loggedIn{false}, answered{false};
    std::thread client(
        [&]
        {
            CDebugClient c;
            if (!c.Connect(port) || !c.LogIn()) return;
            loggedIn = true;
            // Asked while the main thread sits in the dialog below.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const std::vector<uint8_t> reply = c.Ask(1, DebugBody().U32(5).S32(0));
            DebugParse p(reply, 16);
            answered = p.U32() == 5;
        });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!Debug_IsConnected() && std::chrono::steady_clock::now() < end)
    {
        Debug_Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(Debug_IsConnected());
    {
        CHeldDialog dialog(&answered);
        Message_Modal("held", "the link is served meanwhile");
    }
    client.join();
    EXPECT_TRUE(loggedIn);
    EXPECT_TRUE(answered);
    Debug_StopServer();
    EXPECT_FALSE(Debug_ServerRunning());
}
