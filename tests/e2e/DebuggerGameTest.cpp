// The remote debugger on the runner binary: a game built for the debugger waits for it, the
// test client attaches over loopback, stops the game at a breakpoint, reads and changes its
// state, steps and resumes; peers that do not speak the protocol lose their link while the
// game goes on.
#include "support/Assembler.h"
#include "support/DebugClient.h"
#include "support/PackageWriter.h"
#include "support/RunnerProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
constexpr uint32_t PAUSED_FLAGS = 0x08 | 0x10 | 0x20 | 0x40;
constexpr size_t INSTANCE_FIXED_BYTES = 316; // the dump's fields before its variables

CPackageWriter DebuggerGame(int port, std::vector<PackageEvent> events)
{
    CPackageWriter w = OneInstanceGame("obj_dbg", std::move(events));
    w.debugFlag = 0;
    w.debuggerPort = port;
    return w;
}

struct PausedState
{
    bool paused = false;
    uint64_t codeId = 0;
    uint32_t pc = 0, self = 0;
    std::map<uint32_t, DebugValue> locals, instanceVariables;
};

// Asks for the VM state until the game is paused inside a run (or the time is up).
PausedState WaitForBreak(CDebugClient& c, int timeoutMs = 10000)
{
    PausedState s;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end)
    {
        const std::vector<uint8_t> reply = c.Ask(10, DebugBody().S32(PAUSED_FLAGS));
        if (reply.empty()) return s;
        DebugParse p(reply, 12);
        if (p.U32() == 1)
        {
            p.U32();
            p.U64();
            s.codeId = p.U64();
            if (s.codeId != ~uint64_t(0))
            {
                s.pc = p.U32();
                s.self = p.U32();
                p.U32();
                s.locals = DebugParseVariables(p);
                if (p.U32() == 1)
                {
                    p.Skip(INSTANCE_FIXED_BYTES);
                    s.instanceVariables = DebugParseVariables(p);
                }
                s.paused = !p.failed;
                return s;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return s;
}

std::vector<uint8_t> Bytes(const AssembledCode& code)
{
    return code.Bytes();
}

} // namespace

// The whole session: attach, structure, breakpoint in the Step event, the paused state (a local,
// an instance variable, an array), a step, an assignment evaluated in the game, resume and
// detach; the game then ends normally with the changed value.
TEST(DebuggerGame, AttachBreakInspectStepChangeAndResume)
{
    const std::string dir = MakeTempFolder();
    const int port = DebugFreePort();
    CPackageWriter w = DebuggerGame(
        port,
        {SourceEvent(0, 0,
                     "hp = 10; steps = 0; arr[0] = 5; arr[1] = 6; arr[2] = 7; surf = surface_create(4, 2);"),
         SourceEvent(3, 0,
                     "var loc; loc = 41;\n"
                     "loc += 1;\n"
                     "steps += 1;\n"
                     "if (steps == 1) show_debug_message(\"first loc \" + string(loc));\n"
                     "if (steps == 3) { show_debug_message(\"hp \" + string(hp) + \" loc \" + string(loc)); "
                     "game_end(); }\n")});
    ASSERT_TRUE(w.WriteFile(dir + "/data.win"));

    PausedState atBreak, afterStep;
    DebugStructure structure;
    std::vector<uint8_t> arrayReply, evaluateReply, pixelReply;
    int surface = -1;
    bool loggedIn = false;
    std::thread debugger(
        [&]
        {
            CDebugClient c;
            if (!c.Connect(port) || !(loggedIn = c.LogIn())) return;
            structure = DebugParseStructure(c.Ask(2));
            uint64_t stepCode = 0;
            for (const DebugObject& o : structure.objects)
                for (const DebugHandler& h : o.handlers)
                    if (o.name == "obj_dbg" && h.type == 3 && h.subtype == 0) stepCode = h.codeId;
            if (stepCode == 0) return;
            c.Send(8, DebugBody().U32(0).U32(1).U64(stepCode).U32(1));
            c.Send(4);
            atBreak = WaitForBreak(c);
            if (!atBreak.paused) return;
            auto arr = atBreak.instanceVariables.find(structure.userVariables["arr"]);
            if (arr != atBreak.instanceVariables.end())
                arrayReply = c.Ask(11, DebugBody().U32(1).U64(arr->second.id).S32(-1));
            auto surf = atBreak.instanceVariables.find(structure.userVariables["surf"]);
            if (surf != atBreak.instanceVariables.end())
            {
                surface = int(surf->second.real);
                // The surface, then a texture page the game does not have.
                pixelReply = c.Ask(17, DebugBody().S32(2).S32(surface).U32(0).S32(999).U32(1));
            }
            c.Send(8, DebugBody().U32(0).U32(1).U64(stepCode).U32(0));
            c.Send(6, DebugBody().U32(0));
            afterStep = WaitForBreak(c);
            // hp = 99, relocated by the game: the pop's operand names the variable "hp".
            const AssembledCode code = Assembler_Assemble("push.d 99\npop.v.d self.#100000\n");
            const std::vector<uint8_t> bytes = Bytes(code);
            DebugBody eval;
            eval.U32(4).U32(7).String("watch").U32(uint32_t(bytes.size())).Bytes(bytes);
            eval.U32(1).String("hp").U32(1).U32(12);
            eval.U32(0).U32(0).U32(0);
            // file_exists("x"): a file built-in, refused to uploaded code.
            const std::vector<uint8_t> refused =
                Bytes(Assembler_Assemble("push.s 0\nconv.s.v\ncall.i 0 1\npopz.v\n"));
            eval.U32(8).String("refused").U32(uint32_t(refused.size())).Bytes(refused);
            eval.U32(0).U32(1).String("file_exists").U32(1).U32(12);
            eval.U32(1).String("x").U32(1).U32(4);
            // The paused run's locals: "return loc", then "loc = 5".
            const std::vector<uint8_t> read = Bytes(Assembler_Assemble("push.v local.#100000\nret.v\n"));
            eval.U32(9).String("read").U32(uint32_t(read.size())).Bytes(read);
            eval.U32(1).String("loc").U32(1).U32(0).U32(0).U32(0).U32(0);
            const std::vector<uint8_t> write = Bytes(Assembler_Assemble("push.d 5\npop.v.d local.#100000\n"));
            eval.U32(10).String("write").U32(uint32_t(write.size())).Bytes(write);
            eval.U32(1).String("loc").U32(1).U32(12).U32(0).U32(0).U32(0);
            evaluateReply = c.Ask(9, eval);
            c.Send(4);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        });
    RunnerResult r = RunRunner({"-game", dir + "/data.win"}, "", 0, 30000);
    debugger.join();

    EXPECT_EQ(r.exitCode, 0) << r.out;
    ASSERT_TRUE(loggedIn) << r.out;
    ASSERT_TRUE(structure.ok) << r.out;
    EXPECT_FALSE(structure.code.empty());
    ASSERT_TRUE(atBreak.paused) << r.out;
    EXPECT_EQ(atBreak.pc, 0u);
    EXPECT_EQ(atBreak.self, 100001u);
    const uint32_t hpId = structure.userVariables["hp"];
    ASSERT_TRUE(atBreak.instanceVariables.count(hpId));
    EXPECT_EQ(atBreak.instanceVariables[hpId].real, 10);

    DebugParse rows(arrayReply, 12);
    EXPECT_EQ(rows.U32(), 1u);
    rows.U64();
    EXPECT_EQ(rows.U32(), 1u); // row count
    EXPECT_EQ(rows.U32(), 0u); // first row
    EXPECT_EQ(rows.U32(), 1u); // rows sent
    ASSERT_EQ(rows.U32(), 3u);
    for (double expected : {5.0, 6.0, 7.0})
        EXPECT_EQ(DebugParseValue(rows).real, expected);
    EXPECT_FALSE(rows.failed);

    DebugParse pixels(pixelReply, 12);
    EXPECT_EQ(pixels.U32(), 2u);
    pixels.S32(); // the surface's texture page
    EXPECT_EQ(pixels.S32(), surface);
    EXPECT_EQ(pixels.U32(), 4u);
    EXPECT_EQ(pixels.U32(), 2u);
    EXPECT_EQ(pixels.U32(), 32u);
    pixels.Skip(32);
    EXPECT_EQ(pixels.S32(), -1);
    EXPECT_FALSE(pixels.failed);
    EXPECT_EQ(pixels.at, pixelReply.size());

    ASSERT_TRUE(afterStep.paused) << r.out;
    EXPECT_EQ(afterStep.codeId, atBreak.codeId);
    EXPECT_GT(afterStep.pc, 0u);
    const uint32_t locId = structure.userVariables["loc"];
    ASSERT_TRUE(afterStep.locals.count(locId)) << r.out;
    EXPECT_EQ(afterStep.locals[locId].real, 41);

    DebugParse eval(evaluateReply, 12);
    EXPECT_EQ(eval.U32(), 4u);
    EXPECT_EQ(eval.U32(), 7u);
    DebugParseValue(eval);
    EXPECT_EQ(eval.U32(), 8u);
    EXPECT_EQ(DebugParseValue(eval).text, "Unable to evaluate");
    EXPECT_EQ(eval.U32(), 9u);
    EXPECT_EQ(DebugParseValue(eval).real, 41);
    EXPECT_EQ(eval.U32(), 10u);
    DebugParseValue(eval);
    EXPECT_FALSE(eval.failed);
    EXPECT_NE(r.out.find("Unable to evaluate: file_exists may not be called from the debugger\n"),
              std::string::npos)
        << r.out;

    EXPECT_NE(r.out.find("...Waiting for debugger to connect...\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Debugger server: 127.0.0.1 port " + std::to_string(port) + "\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("Debugger connected\n"), std::string::npos);
    EXPECT_NE(r.out.find("first loc 6\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("hp 99 loc 42\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Debugger disconnected\n"), std::string::npos);
}

// A bad login, a peer that sends garbage after logging in and one that stops half-way through
// a request each lose their link; the game keeps waiting and goes on with the next debugger.
TEST(DebuggerGame, PeersThatBreakTheProtocolAreDroppedAndTheGameGoesOn)
{
    const std::string dir = MakeTempFolder();
    const int port = DebugFreePort();
    // The game ends three seconds after it starts, whoever is attached.
    CPackageWriter w = DebuggerGame(
        port,
        {SourceEvent(0, 0, "t0 = current_time; steps = 0;"),
         SourceEvent(
             3, 0,
             "steps += 1; if (current_time - t0 > 3000) { show_debug_message(\"ran on\"); game_end(); }")});
    ASSERT_TRUE(w.WriteFile(dir + "/data.win"));

    bool badLoginRefused = false, stallDropped = false, garbageDropped = false, hugeDropped = false;
    bool goodServed = false;
    std::thread peers(
        [&]
        {
            {
                CDebugClient c;
                badLoginRefused = c.Connect(port) && !c.LogIn(false) && c.ClosedByPeer();
            }
            {
                // Half a request header, then nothing: dropped, and the waiting game resumes.
                CDebugClient c;
                const uint32_t half[2] = {0xbe11c0de, 44};
                stallDropped =
                    c.Connect(port) && c.LogIn() && c.SendRaw(half, sizeof half) && c.ClosedByPeer(10000);
            }
            {
                CDebugClient c;
                const uint32_t garbage[4] = {0xdeadbeef, 44, 16, 1};
                garbageDropped =
                    c.Connect(port) && c.LogIn() && c.SendRaw(garbage, sizeof garbage) && c.ClosedByPeer();
            }
            {
                // A header announcing far more than a request may hold is refused before any body.
                CDebugClient c;
                const uint32_t huge[4] = {0xbe11c0de, 44, 0x7fffffff, 9};
                hugeDropped =
                    c.Connect(port) && c.LogIn() && c.SendRaw(huge, sizeof huge) && c.ClosedByPeer();
            }
            CDebugClient c;
            if (!c.Connect(port) || !c.LogIn()) return;
            const std::vector<uint8_t> status = c.Ask(1, DebugBody().U32(7).S32(0));
            DebugParse p(status, 8);
            goodServed = p.U32() == 1 && p.U32() == 0 && p.U32() == 7;
        });
    RunnerResult r = RunRunner({"-game", dir + "/data.win"}, "", 0, 40000);
    peers.join();
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_TRUE(badLoginRefused);
    EXPECT_TRUE(stallDropped) << r.out;
    EXPECT_TRUE(garbageDropped) << r.out;
    EXPECT_TRUE(hugeDropped) << r.out;
    EXPECT_TRUE(goodServed) << r.out;
    EXPECT_NE(r.out.find("ERROR: login failed\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Debugger sent an invalid request; the link is closed\n"), std::string::npos);
    EXPECT_NE(r.out.find("ran on\n"), std::string::npos) << r.out;
}

// A debugger named in options.ini ("debugIP" with a port) gets the announcement datagrams until
// it attaches; a run-time error while it is attached holds the game with the error for it to
// read, and the game goes on as if the error had been ignored once it resumes.
TEST(DebuggerGame, AnnouncementAndARunTimeErrorHeldForTheDebugger)
{
    const std::string dir = MakeTempFolder();
    const int port = DebugFreePort();
    const int udp = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t length = sizeof a;
    getsockname(udp, reinterpret_cast<sockaddr*>(&a), &length);
    std::ofstream(dir + "/options.ini") << "[DEFAULT]\ndebugIP=127.0.0.1:" << ntohs(a.sin_port) << "\n";
    CPackageWriter w =
        DebuggerGame(port, {SourceEvent(0, 0, "steps = 0;"),
                            SourceEvent(3, 0,
                                        "steps += 1; if (steps == 2) show_error(\"boom\", false);\n"
                                        "if (steps == 4) { show_debug_message(\"after the error\"); "
                                        "game_end(); }")});
    ASSERT_TRUE(w.WriteFile(dir + "/data.win"));

    std::string ping, errorText;
    bool pausedAtError = false;
    std::thread debugger(
        [&]
        {
            pollfd p{udp, POLLIN, 0};
            if (poll(&p, 1, 15000) == 1)
            {
                char bytes[64];
                const ssize_t n = recv(udp, bytes, sizeof bytes, 0);
                if (n > 0) ping.assign(bytes, size_t(n));
            }
            CDebugClient c;
            if (!c.Connect(port) || !c.LogIn()) return;
            c.Send(4);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (std::chrono::steady_clock::now() < end && !pausedAtError)
            {
                const std::vector<uint8_t> reply = c.Ask(10, DebugBody().S32(0));
                DebugParse s(reply, 12);
                if (reply.empty()) return;
                if (s.U32() != 1) continue;
                s.Skip(12);
                if (s.U64() == ~uint64_t(0)) continue;
                s.Skip(12);
                DebugParseVariables(s); // locals, not asked for
                s.U32();                // no instance dump
                s.U32();                // no call stack
                DebugParseVariables(s); // globals
                s.String();             // the log
                s.Skip(24 + 4 + 4 + 4); // counts, instances, render state, surfaces
                errorText = s.String();
                pausedAtError = !s.failed && !errorText.empty();
            }
            c.Send(4);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        });
    RunnerResult r = RunRunner({"-game", dir + "/data.win"}, "", 0, 30000);
    debugger.join();
    close(udp);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(ping, std::string("\xde\xc0\xad\xde\x0c\0\0\0\x08\0\0\0RCM:Tvhl", 20));
    EXPECT_TRUE(pausedAtError) << r.out;
    EXPECT_NE(errorText.find("boom"), std::string::npos) << errorText;
    EXPECT_NE(r.out.find("after the error\n"), std::string::npos) << r.out;
}

// Step into enters the called script, step out comes back to the caller right after the call,
// and step over runs a line's call without stopping inside it.
TEST(DebuggerGame, StepIntoOutAndOver)
{
    const std::string dir = MakeTempFolder();
    const int port = DebugFreePort();
    CPackageWriter w =
        DebuggerGame(port, {SourceEvent(0, 0, "steps = 0;"),
                            SourceEvent(3, 0,
                                        "a = scr_add(1);\n"
                                        "b = 2;\n"
                                        "steps += 1; if (steps == 2) { show_debug_message(\"a \" + "
                                        "string(a) + \" b \" + string(b)); game_end(); }\n")});
    PackageScript script;
    script.name = "scr_add";
    script.code.source = "var r; r = argument0 + 1;\nreturn r;\n";
    w.scripts = {script};
    ASSERT_TRUE(w.WriteFile(dir + "/data.win"));

    uint64_t stepCode = 0, scriptCode = 0;
    PausedState first, into, out, second, over;
    std::thread debugger(
        [&]
        {
            CDebugClient c;
            if (!c.Connect(port) || !c.LogIn()) return;
            DebugStructure s = DebugParseStructure(c.Ask(2));
            scriptCode = s.scripts["scr_add"];
            for (const DebugObject& o : s.objects)
                for (const DebugHandler& h : o.handlers)
                    if (h.type == 3) stepCode = h.codeId;
            c.Send(8, DebugBody().U32(0).U32(1).U64(stepCode).U32(1));
            c.Send(4);
            first = WaitForBreak(c);
            c.Send(6, DebugBody().U32(0));
            into = WaitForBreak(c);
            c.Send(6, DebugBody().U32(2));
            out = WaitForBreak(c);
            c.Send(4);
            second = WaitForBreak(c); // the next frame's Step event, at the breakpoint again
            c.Send(8, DebugBody().U32(0).U32(1).U64(stepCode).U32(0));
            c.Send(6, DebugBody().U32(1));
            over = WaitForBreak(c);
            c.Send(4);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        });
    RunnerResult r = RunRunner({"-game", dir + "/data.win"}, "", 0, 30000);
    debugger.join();
    EXPECT_EQ(r.exitCode, 0) << r.out;
    ASSERT_NE(stepCode, 0u);
    ASSERT_NE(scriptCode, 0u);
    EXPECT_TRUE(first.paused && first.codeId == stepCode && first.pc == 0) << r.out;
    EXPECT_TRUE(into.paused && into.codeId == scriptCode) << std::hex << into.codeId;
    EXPECT_TRUE(out.paused && out.codeId == stepCode && out.pc > 0)
        << std::hex << out.codeId << " " << out.pc;
    EXPECT_TRUE(second.paused && second.codeId == stepCode && second.pc == 0);
    // Over the call: the next line of the same code, past the call's instructions.
    EXPECT_TRUE(over.paused && over.codeId == stepCode && over.pc >= out.pc)
        << std::hex << over.codeId << " " << over.pc;
    EXPECT_NE(r.out.find("a 2 b 2\n"), std::string::npos) << r.out;
}
