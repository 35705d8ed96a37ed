/*
 * Turns the filter, name, folder and title a game passes into one request for the host's file
 * chooser and hands back the chosen path. Open and save both go through Run; a save also derives a
 * default extension and puts it through the host's helper. That extension is read from the raw
 * filter text, independently of the parsed rows.
 */
#include "input/dialog/FileDialog.h"

#include "input/dialog/ModalDialog.h"
#include "render/Graphics.h"

#include <cstring>

namespace
{
// The name buffer the games' dialogs were given held 260 bytes with its terminator.
constexpr size_t NAME_LIMIT = 259;

// Empty parts are kept, so "a||b" gives three and an empty text gives one. The filter parser needs
// this, as it pairs parts by position.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;)
    {
        size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

std::string Trim(const std::string& text)
{
    size_t a = text.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    size_t b = text.find_last_not_of(' ');
    return text.substr(a, b - a + 1);
}

// The path is written only on success; an empty choice counts as a cancel.
bool Run(bool save, const char* filter, const char* name, const char* folder, const char* title,
         std::string* path)
{
    Graphics::ExitFullscreen();
    HostFileRequest request;
    request.save = save;
    request.filters = FileDialog_ParseFilter(filter);
    request.name = Dialog_Clip(name, NAME_LIMIT);
    request.folder = folder ? folder : "";
    request.title = title ? title : "";
    if (save) request.defaultExtension = FileDialog_DefaultExtension(filter);
    std::string chosen;
    if (!HostUserDialog_Backend()->ChooseFile(request, &chosen) || chosen.empty()) return false;
    *path = save ? HostUserDialog_WithExtension(chosen, request.defaultExtension) : chosen;
    return true;
}
} // namespace

std::vector<HostFileFilter> FileDialog_ParseFilter(const char* filter)
{
    std::vector<HostFileFilter> rows;
    if (!filter || !*filter) return rows;
    std::vector<std::string> parts = Split(filter, '|');
    // Even parts are descriptions, odd ones patterns: "Text|*.txt;*.md|All" gives "Text" with two
    // patterns and "All" with "*.*".
    for (size_t i = 0; i < parts.size(); i += 2)
    {
        HostFileFilter row;
        row.description = parts[i];
        if (i + 1 < parts.size())
            for (const std::string& p : Split(parts[i + 1], ';'))
                if (!Trim(p).empty()) row.patterns.push_back(Trim(p));
        if (row.patterns.empty()) row.patterns.push_back("*.*");
        if (row.description.empty() && i + 1 >= parts.size()) continue; // a trailing '|'
        rows.push_back(row);
    }
    return rows;
}

std::string FileDialog_DefaultExtension(const char* filter)
{
    if (!filter) return {};
    const char* bar = std::strchr(filter, '|');
    if (!bar) return {};
    const char* end = std::strchr(bar + 1, '|');
    std::string patterns(bar + 1, end ? size_t(end - (bar + 1)) : std::strlen(bar + 1));
    size_t dot = patterns.find('.');
    if (dot == std::string::npos) return {};
    // For "*.txt;*.md" the dot is at 1 and ';' at 5, so 3 characters, "txt", are taken. Without a
    // ';' the count is huge and substr stops at the end.
    std::string extension = patterns.substr(dot + 1, patterns.find(';', dot) - dot - 1);
    extension = Trim(extension);
    if (extension.find_first_of("*?") != std::string::npos) return {};
    return extension;
}

bool FileDialog_Open(const char* filter, const char* name, const char* folder, const char* title,
                     std::string* path)
{
    return Run(false, filter, name, folder, title, path);
}

bool FileDialog_Save(const char* filter, const char* name, const char* folder, const char* title,
                     std::string* path)
{
    return Run(true, filter, name, folder, title, path);
}
