// The open and save file dialogs. The filter is the games' "description|patterns|..." text,
// patterns within a row separated by ';'. A chosen path is handed back as the person gave
// it; nothing here opens or runs it.
#pragma once

#include "host/HostUserDialog.h"

#include <string>
#include <vector>

// The rows of a filter text; a trailing description without patterns keeps "*.*".
std::vector<HostFileFilter> FileDialog_ParseFilter(const char* filter);
// The save dialog's default extension: the text after the first '.' past the first '|', up to
// the next '|' or ';'; empty when that is a wildcard or there is none.
std::string FileDialog_DefaultExtension(const char* filter);

// True and the chosen path, or false when the person cancelled (or nothing could be shown).
// folder and title may be null.
bool FileDialog_Open(const char* filter, const char* name, const char* folder, const char* title,
                     std::string* path);
bool FileDialog_Save(const char* filter, const char* name, const char* folder, const char* title,
                     std::string* path);
