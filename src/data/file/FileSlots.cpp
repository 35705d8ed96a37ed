#include "data/file/FileSlots.h"

BinaryFileSlot BinaryFileTable[FILE_SLOT_COUNT];
TextFileSlot TextFileTable[FILE_SLOT_COUNT];

void File_CloseBinarySlot(BinaryFileSlot& slot)
{
    if (slot.stream) LoadSave_fclose(slot.stream);
    slot.stream = nullptr;
    slot.file.reset();
    slot.path.clear();
    slot.savePath.clear();
    slot.open = false;
    slot.mode = 0;
}

void File_CloseTextSlot(TextFileSlot& slot)
{
    if (slot.reader) LoadSave_fclose(slot.reader);
    slot.reader = nullptr;
    slot.file.reset();
    slot.path.clear();
    slot.state = TEXT_CLOSED;
}

void File_ResetTables()
{
    for (BinaryFileSlot& s : BinaryFileTable)
        File_CloseBinarySlot(s);
    for (TextFileSlot& s : TextFileTable)
        File_CloseTextSlot(s);
}

void File_CloseAll()
{
    for (BinaryFileSlot& s : BinaryFileTable)
        File_CloseBinarySlot(s);
}
