/*
 * Checks an offset list before OffsetList_Walk reads its entries, and sends damage text to the
 * destination the rules select.
 */
#include "data/package/OffsetList.h"

#include "data/package/GameImage.h"

#include <cstdio>

void OffsetList_ReportDamage(const OffsetListRules& rules, const char* text, uint32_t index)
{
    char formatted[1024];
    std::snprintf(formatted, sizeof formatted, text, index);
    if (rules.error != nullptr)
        *rules.error = formatted;
    else
        GameData_ReportDamage("%s", formatted);
}

bool OffsetList_Check(const CImageView& image, uint64_t offset, uint32_t size, const OffsetListRules& rules,
                      uint32_t& count)
{
    // A failed check may still have stored the rejected count, so use it only after true.
    if (image.OffsetList(offset, size, count) && count <= rules.maxCount) return true;
    OffsetList_ReportDamage(rules, rules.listDamage, 0);
    return false;
}
