#pragma once
// The call-tree profiler: one run-wide singleton that measures where a frame's time goes,
// as a tree of sections (engine stages, code units, built-in calls). It either collects
// from the start and dumps a text report to a file, or collects on the debugger's request
// and hands the tree to it inside each status reply.
//
// Every call site tests `g_ProfilerActive` before calling in, so a run without profiling
// pays one load and branch per section.

#include <cstdint>
#include <vector>

enum ProfileKind : uint32_t
{
    ProfileKind_Builtin = 0, // id = the built-in's index
    ProfileKind_Code = 1,    // id = the code index
    ProfileKind_Engine = 6,  // id = one of ProfileSection
};

// True only between a frame begin that found collecting on and not suspended, and the end
// of that frame.
extern bool g_ProfilerActive;

class CProfiler
{
  public:
    // Resets everything and adds the root node. `dumpFile` null: sampling for the debugger;
    // else a path the caller has already resolved, dumped every `intervalSeconds`.
    static void Init(const char* dumpFile, int intervalSeconds);
    static void Push(uint32_t kind, uint32_t id);
    static void Pop();
    static void FrameBegin();
    static void FrameEnd();
    static void StepBegin();
    static void StepEnd();
    static void SetSuspended(bool suspended);
    static void SetDebuggerEnabled(bool enabled);
    // Appends the profiler block of the debugger's status reply (little-endian words).
    static void WriteDebuggerBlock(std::vector<uint8_t>& out);
    static void Dump();
    static void DumpAtExit();
    static void Shutdown();
};
