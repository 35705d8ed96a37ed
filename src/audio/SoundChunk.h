// The SOND records and AUDO entries of a package, read the same way by both sound paths (the
// audio system's AudioSound and the legacy CSound): every offset is checked against the image.
#pragma once

#include "data/package/ImageView.h"
#include "data/package/OffsetList.h"

#include <cstdint>
#include <string>

// One SOND record: 36 bytes of fields; the texts are null where the record has none.
struct SoundRecord
{
    uint32_t nameAt = 0, extensionAt = 0, fileAt = 0;
    const char* name = nullptr;
    const char* extension = nullptr;
    const char* fileName = nullptr;
    int32_t kind = 0;
    int32_t effects = 0;
    float volume = 1;
    float pan = 0;
    uint32_t word28 = 0; // the legacy path's preload flag, the audio system's group
    int32_t entryIndex = 0;

    // The name and the file name (and with extension, the extension) lie inside the image
    // wherever the record names one.
    bool TextsInside(bool extension) const
    {
        return !(nameAt != 0 && name == nullptr) && !(fileAt != 0 && fileName == nullptr) &&
               !(extension && extensionAt != 0 && this->extension == nullptr);
    }
};

constexpr uint32_t SOND_RECORD_SIZE = 36;

// The record at offset at; false when its fields do not lie inside the image.
inline bool SoundChunk_ReadRecord(const CImageView& view, uint32_t at, SoundRecord* record)
{
    if (!view.Has(at, SOND_RECORD_SIZE)) return false;
    view.U32(at, record->nameAt);
    view.I32(at + 4, record->kind);
    view.U32(at + 8, record->extensionAt);
    view.U32(at + 12, record->fileAt);
    view.I32(at + 16, record->effects);
    view.F32(at + 20, record->volume);
    view.F32(at + 24, record->pan);
    view.U32(at + 28, record->word28);
    view.I32(at + 32, record->entryIndex);
    record->name = view.Text(record->nameAt);
    record->extension = view.Text(record->extensionAt);
    record->fileName = view.Text(record->fileAt);
    return true;
}

// The entry {u32 size; bytes} that entryIndex names in the AUDO list at offset (count entries):
// entry stays null for an index outside the list or an empty list slot. False when the entry
// runs off the image.
inline bool SoundChunk_Entry(const CImageView& view, uint32_t offset, uint32_t count, int32_t entryIndex,
                             const uint8_t** entry, uint32_t* size)
{
    *entry = nullptr;
    *size = 0;
    if (entryIndex < 0 || static_cast<uint32_t>(entryIndex) >= count) return true;
    uint32_t at = 0, bytes = 0;
    view.U32(offset + 4 + 4ull * static_cast<uint32_t>(entryIndex), at);
    if (at == 0) return true;
    if (!view.U32(at, bytes) || !view.Has(at + 4ull, bytes)) return false;
    *entry = view.base + at;
    *size = bytes;
    return true;
}

// Walks the SOND list at offset (size bytes): reset(count) once the list fits its chunk, then
// each(index, record) for every record present (a 0 slot is an empty one). The texts must lie
// inside the image, the extension too when checkExtension. False with the reason in error when
// the list, a record or a text does not fit.
template <typename Reset, typename Each>
bool SoundChunk_ReadList(const CImageView& view, uint32_t offset, uint32_t size, bool checkExtension,
                         std::string* error, Reset&& reset, Each&& each)
{
    return OffsetList_Walk(
        view, offset, size, {.listDamage = "The sound list does not fit in its chunk.", .error = error},
        [&](uint32_t count) { reset(static_cast<int>(count)); },
        [&](uint32_t i, uint32_t at) -> const char*
        {
            SoundRecord record;
            if (!SoundChunk_ReadRecord(view, at, &record))
                return "A sound record lies outside the game file.";
            if (!record.TextsInside(checkExtension)) return "A sound name lies outside the game file.";
            each(static_cast<int>(i), record);
            return nullptr;
        });
}
