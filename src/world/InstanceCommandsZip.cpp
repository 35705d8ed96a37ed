// zip_unzip: unpacks an archive into a folder of the save area, through the data layer's
// one zip reader.
#include "data/file/ZipArchive.h"
#include "world/InstanceCommands.h"

int ZipUnzip(const char* archivePath, const char* folder, int nameCount, int nameStride, char* namesOut)
{
    return ZipArchive_Unzip(archivePath, folder, nameCount, nameStride, namesOut);
}
