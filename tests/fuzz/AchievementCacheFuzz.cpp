// The achievement cache file comes back from the save area: any bytes must read as a run of
// whole records, and what was read must write back to bytes that read as the same records.
#include "services/steam/AchievementCache.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<AchievementCacheEntry> entries = AchievementCache_Parse(data, size);
    if (entries.size() > size_t(ACHIEVEMENT_CACHE_LIMIT)) abort();
    const std::vector<uint8_t> written = AchievementCache_Encode(entries);
    if (written.size() > size) abort();
    const std::vector<AchievementCacheEntry> again = AchievementCache_Parse(written.data(), written.size());
    if (again.size() != entries.size()) abort();
    for (size_t i = 0; i < entries.size(); ++i)
        if (again[i].kind != entries[i].kind || again[i].name != entries[i].name ||
            again[i].value != entries[i].value)
            abort();
    return 0;
}
