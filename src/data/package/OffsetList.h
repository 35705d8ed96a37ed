// The walk of an offset list, the form most resource chunks of a package take:
// {u32 count; count x u32 offset}, each offset naming one record in the image, 0 an empty slot.
//
// - The list must lie inside the image and its count fit the chunk (count <= (size - 4) / 4);
//   a reader may cap the count lower (maxCount), which is the same damage.
// - The walk hands each entry's offset to the reader, which checks its record through the
//   bounded view and answers with what is wrong with it. Empty slots are skipped unless the
//   reader keeps a place for them (visitEmpty).
// - Damage is reported once, in the reader's own words, on one path: into the caller's error
//   text when it gives one (a reader whose caller says what the damage means), else to the
//   game file's damage report. An entry's text is a printf format that may take the entry's
//   index (%u).
// - After an entry's damage is reported the reader's discard step runs (readers that drop
//   what they loaded so far); a list that does not fit runs neither start nor discard.
#pragma once

#include "data/package/ImageView.h"

#include <cstdint>
#include <string>

struct OffsetListRules
{
    const char* listDamage = "";    // reported when the list does not fit its chunk
    uint32_t maxCount = UINT32_MAX; // a larger count is list damage
    bool visitEmpty = false;        // hand 0 offsets to the reader too
    void (*discard)() = nullptr;    // runs after an entry's damage is reported
    std::string* error = nullptr;   // damage goes here when set, else to GameData_ReportDamage
};

// Reports damage the rules' way; text is a printf format given index.
void OffsetList_ReportDamage(const OffsetListRules& rules, const char* text, uint32_t index);

// The count of the list at offset (size bytes) when it fits; else its damage is reported
// and false.
bool OffsetList_Check(const CImageView& image, uint64_t offset, uint32_t size, const OffsetListRules& rules,
                      uint32_t& count);

// Checks the list, runs start(count), then each(index, at) for its entries; each returns null
// for a good entry, else the damage to report. False once the list or an entry is damaged.
template <typename Start, typename Each>
bool OffsetList_Walk(const CImageView& image, uint64_t offset, uint32_t size, const OffsetListRules& rules,
                     Start&& start, Each&& each)
{
    uint32_t count = 0;
    if (!OffsetList_Check(image, offset, size, rules, count)) return false;
    start(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t at = image.U32At(offset + 4 + 4ull * i);
        if (at == 0 && !rules.visitEmpty) continue;
        if (const char* damage = each(i, at))
        {
            OffsetList_ReportDamage(rules, damage, i);
            if (rules.discard != nullptr) rules.discard();
            return false;
        }
    }
    return true;
}
