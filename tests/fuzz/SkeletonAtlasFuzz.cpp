// The atlas reader on arbitrary bytes; an atlas it takes then resolves the tests' figure
// skeleton text (which may name regions it lacks).
#include "assets/skeleton/SkeletonData.h"
#include "support/SkeletonTexts.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace
{
void CountPages(SkAtlasPage& page, void* user)
{
    // The page hook may give the page a size of its own, as a decoded image does.
    if (page.width == 0) page.width = 16;
    ++*static_cast<int*>(user);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1u << 20) return 0;
    CSkAtlas atlas;
    std::string error;
    int pages = 0;
    if (!SkAtlas_Read(reinterpret_cast<const char*>(data), size, &atlas, &error, CountPages, &pages))
        return 0;
    for (const SkAtlasRegion& r : atlas.regions)
    {
        volatile const SkAtlasPage* page = &atlas.pages.at(static_cast<size_t>(r.page));
        (void)page;
    }
    SkeletonJson_Read(SKELETON_JSON, std::strlen(SKELETON_JSON), atlas, &error);
    return 0;
}
