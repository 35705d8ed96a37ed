// The ds hot paths: single-cell grid access in both accessor modes, map lookups in a
// default map, and list appends.

#include "data/ds/DsCommon.h"
#include "data/ds/DsGrid.h"
#include "data/ds/DsList.h"
#include "data/ds/DsMap.h"
#include "runtime/BuiltinFunction.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

// The static flag makes InitDSFunctions run on the first call alone; later calls just look the
// name up.
BuiltinRoutine Routine(const char* name)
{
    static bool registered = false;
    if (!registered)
    {
        InitDSFunctions();
        registered = true;
    }
    int index = -1;
    Code_FindFunction(name, &index);
    return BuiltinTable.items[index].routine;
}

VMValue Real(double r)
{
    VMValue v{};
    VMValue_SetReal(&v, r);
    return v;
}

void GridGetSet(benchmark::State& state, bool checked)
{
    SelectGridAccessors(checked);
    const int id = DsGrid_Create(64, 64);
    BuiltinRoutine set = Routine("ds_grid_set");
    BuiltinRoutine get = Routine("ds_grid_get");
    // Both routines share these arguments: set takes all four, get the first three, which are the
    // grid's id and the cell.
    VMValue args[4] = {Real(id), Real(0), Real(0), Real(1)};
    int i = 0;
    for (auto _ : state)
    {
        // The low six bits of i give one coordinate and the next six the other: 65 gives (1, 1)
        // and 4096 is back at (0, 0). Every cell lies inside the 64 x 64 grid, so neither mode is
        // timed on a bad index.
        args[1].real = i & 63;
        args[2].real = (i >> 6) & 63;
        VMValue result{};
        set(&result, nullptr, nullptr, 4, args);
        get(&result, nullptr, nullptr, 3, args);
        benchmark::DoNotOptimize(result.real);
        ++i;
    }
    Ds_FreeAll();
    // The mode outlives this call, so the checked one is put back for whatever runs next.
    SelectGridAccessors(true);
}

void BM_GridGetSetChecked(benchmark::State& state)
{
    GridGetSet(state, true);
}
void BM_GridGetSetRelease(benchmark::State& state)
{
    GridGetSet(state, false);
}

void BM_MapFindValue(benchmark::State& state)
{
    const int id = DsMap_Create();
    CDS_Map* map = DsMap_Get(id);
    // The keys are built before timing starts, which keeps string building out of the figure.
    std::vector<VMValue> keys;
    for (int i = 0; i < 1000; ++i)
    {
        VMValue k{};
        VMValue_SetString(&k, ("key" + std::to_string(i)).c_str());
        VMValue v = Real(i);
        map->Add(&k, &v);
        keys.push_back(k);
    }
    size_t i = 0;
    for (auto _ : state)
    {
        // The index wraps over the 1,000 keys, so each lookup is for a key that was added.
        benchmark::DoNotOptimize(map->Find(&keys[i++ % keys.size()]));
    }
    for (VMValue& k : keys)
        VMValue_Free(&k);
    Ds_FreeAll();
}

void BM_ListAdd(benchmark::State& state)
{
    for (auto _ : state)
    {
        // A new list each iteration, so growth from empty and destruction are timed too; the
        // figure is for 1,000 adds, not one.
        CDS_List list;
        VMValue v = Real(1);
        for (int i = 0; i < 1000; ++i)
            list.Add(&v);
        benchmark::DoNotOptimize(list.Size());
    }
}

} // namespace

BENCHMARK(BM_GridGetSetChecked);
BENCHMARK(BM_GridGetSetRelease);
BENCHMARK(BM_MapFindValue);
BENCHMARK(BM_ListAdd);
BENCHMARK_MAIN();
