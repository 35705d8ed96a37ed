// The debugger link in process: a client logs in over loopback while the test serves the link
// as frames would, then a modal dialog holds the main thread and the keep-alive service answers.
#include "input/dialog/ModalDialog.h"
#include "render/Device.h"
#include "render/Graphics.h"
#include "render/RenderState.h"
#include "render/Surface.h"
#include "render/TextureTable.h"
#include "support/DebugClient.h"
#include "support/RecordingDevice.h"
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

// Serves the link as frames would until the flag is set (or ten seconds pass).
void TickUntil(const std::atomic<bool>& flag)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!flag && std::chrono::steady_clock::now() < end)
    {
        Debug_Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The first item of a texture-pixels reply: the texture id, or -1 when nothing was read.
int32_t FirstTextureItem(CDebugClient& c, int surface)
{
    const std::vector<uint8_t> reply = c.Ask(17, DebugBody().S32(1).S32(surface).U32(0));
    DebugParse p(reply, 12);
    if (p.U32() != 1) return -2;
    return p.S32();
}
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

// The renderer's device belongs to the main thread: while a dialog holds it, the keep-alive
// service answers a texture read with "nothing read" and makes no device call, and the same
// request served from a frame reads the pixels.
TEST(DebuggerLink, TheKeepAliveServiceReadsNoTextures)
{
    CRecordingDevice device;
    RenderStateCache::Init();
    CDevice* previous = Graphics_SetDevice(&device);
    ASSERT_TRUE(GR_D3D_Init(640, 480, 0));
    const int surface = GR_Surface_Create(8, 8, -1);
    ASSERT_GE(surface, 0);
    const int port = DebugFreePort();
    ASSERT_TRUE(Debug_StartServer(port, "", 0));
    std::atomic<bool> askedFromFrame{false}, dialogOpen{false}, answered{false};
    int32_t fromFrame = -2, fromDialog = -2;
    std::thread client(
        [&]
        {
            CDebugClient c;
            if (c.Connect(port) && c.LogIn()) fromFrame = FirstTextureItem(c, surface);
            askedFromFrame = true;
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!dialogOpen && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            fromDialog = FirstTextureItem(c, surface);
            answered = true;
        });
    TickUntil(askedFromFrame);
    size_t callsBefore = 0, callsAfter = 0;
    {
        class CWatchingDialog : public CHeldDialog
        {
          public:
            CWatchingDialog(std::atomic<bool>* release, std::atomic<bool>* open, CRecordingDevice* device,
                            size_t* before, size_t* after)
                : CHeldDialog(release), m_open(open), m_device(device), m_before(before), m_after(after)
            {
            }
            void Message(const char* caption, const char* text) override
            {
                *m_before = m_device->calls.size();
                *m_open = true;
                CHeldDialog::Message(caption, text);
                *m_after = m_device->calls.size();
            }

          private:
            std::atomic<bool>* m_open;
            CRecordingDevice* m_device;
            size_t *m_before, *m_after;
        } dialog(&answered, &dialogOpen, &device, &callsBefore, &callsAfter);
        Message_Modal("held", "textures wait for the main thread");
    }
    client.join();
    EXPECT_EQ(fromFrame, GR_Surface_Get_Texture(surface));
    EXPECT_EQ(fromDialog, -1);
    EXPECT_EQ(callsAfter, callsBefore) << device.Listing(callsBefore);
    Debug_StopServer();
    GR_Surface_Free(surface, true);
    GR_Texture_Free_All();
    GR_D3D_Finish();
    Graphics_SetDevice(previous);
}
