// There is one zip reader (`ZipArchive_*`, libzip), used by zip_unzip and the world's
// `ZipUnzip`; entries that would leave the destination are skipped, an entry that does not read
// back whole and sound (cut short, longer than it claims, failing its checksum) is not written
// at all, and a writer callback lets the fuzz target unpack without touching files.
#pragma once

#include "runtime/Limits.h"

// The one zip reader of the runner (libzip): unpacks every entry of an archive into a
// folder of the save area. Entry names that would leave the folder (absolute, a drive,
// a ".." component) are skipped, and so are entries above ZIP_ENTRY_LIMIT bytes; both say so
// on the debug console.

#include <cstddef>
#include <cstdint>

// Where an entry's bytes go: the target "folder/name" and the entry's bytes; false when
// they could not be written.
using ZipEntryWriter = bool (*)(const char* target, const uint8_t* bytes, int size);

// Unpacks the archive at path (already resolved). The first nameCount targets are copied
// into namesOut, nameStride bytes each. Answers the number of entries in the archive, 0
// when it cannot be opened ("Unable to open %s for decompression", with shownName).
// writer null writes with LoadSave_WriteSaveFile.
int ZipArchive_UnpackFile(const char* path, const char* shownName, const char* folder, int nameCount,
                          int nameStride, char* namesOut, ZipEntryWriter writer = nullptr);
// zip_unzip's form: the archive name is resolved into the save area when the file is there,
// else into the program folder when it is there, else into the save area.
int ZipArchive_Unzip(const char* archiveName, const char* folder, int nameCount, int nameStride,
                     char* namesOut);
// The same over an archive held in memory.
int ZipArchive_UnpackMemory(const void* bytes, size_t size, const char* folder,
                            ZipEntryWriter writer = nullptr);
