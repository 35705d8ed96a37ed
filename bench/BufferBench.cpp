// Buffer hot paths: typed appends into a grow buffer (amortised by doubling), typed reads,
// wrap-around writes, and how far a precise sleep overshoots its target.

#include "data/buffer/Buffer.h"
#include "host/Clock.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{

void GrowAppend(benchmark::State& state)
{
    const int count = (int)state.range(0);
    for (auto _ : state)
    {
        Buffer_Standard b(1, eBuffer_Grow, 1);
        for (int i = 0; i < count; i++)
        {
            double v = i;
            b.Write(eBuffer_S32, &v);
        }
        benchmark::DoNotOptimize(b.m_pData);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(GrowAppend)->Arg(1 << 16);

void TypedRead(benchmark::State& state)
{
    Buffer_Standard b(1 << 16, eBuffer_Fixed, 4);
    VMValue out{};
    for (auto _ : state)
    {
        b.Seek(0, 0);
        for (int i = 0; i < (1 << 14); i++)
            b.Read(eBuffer_F32, &out);
        benchmark::DoNotOptimize(out.real);
    }
    state.SetItemsProcessed(state.iterations() * (1 << 14));
}
BENCHMARK(TypedRead);

void WrapWrite(benchmark::State& state)
{
    Buffer_Standard b(1000, eBuffer_Wrap, 4);
    for (auto _ : state)
    {
        for (int i = 0; i < 4096; i++)
        {
            double v = i;
            b.Write(eBuffer_U32, &v);
        }
        benchmark::DoNotOptimize(b.m_pData);
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}
BENCHMARK(WrapWrite);

// The frame pacer's figure: microseconds past a 5 ms target, on average.
void PreciseSleepOvershoot(benchmark::State& state)
{
    InitTimeMicros();
    int64_t over = 0, n = 0;
    for (auto _ : state)
    {
        int64_t t0 = GetTimeMicros();
        PreciseSleep(5000);
        over += GetTimeMicros() - t0 - 5000;
        n++;
    }
    state.counters["overshoot_us"] = n ? (double)over / (double)n : 0.0;
}
BENCHMARK(PreciseSleepOvershoot)->Iterations(50)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
