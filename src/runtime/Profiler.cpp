#include "runtime/Profiler.h"

bool g_ProfilerActive = false;

void CProfiler::Init(const char*, int) {}
void CProfiler::Push(uint32_t, uint32_t) {}
void CProfiler::Pop() {}
void CProfiler::FrameBegin() {}
void CProfiler::FrameEnd() {}
void CProfiler::StepBegin() {}
void CProfiler::StepEnd() {}
void CProfiler::SetSuspended(bool) {}
void CProfiler::SetDebuggerEnabled(bool) {}

void CProfiler::WriteDebuggerBlock(std::vector<uint8_t>& out)
{
    // Nothing collected: the block is the single word 0.
    out.insert(out.end(), 4, 0);
}

void CProfiler::Dump() {}
void CProfiler::DumpAtExit() {}
void CProfiler::Shutdown() {}
