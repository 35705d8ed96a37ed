// CIniFile: an INI text held as sections of key/value pairs, parsed from a file or a text,
// changed in memory and written back to the save area when it changed.
//
// Sections and keys are kept newest first (parsing and writing add at the front), so a file
// read and written again lists them in reverse. Lookups are case-sensitive, first match wins.
#pragma once

#include <string>
#include <vector>

struct IniKey
{
    std::string name;
    std::string value;
    bool quoted = false; // written since opened: the file form puts it in double quotes
};

struct IniSection
{
    std::string name;
    std::vector<IniKey> keys; // oldest first in storage; list order is back to front
};

class CIniFile
{
  public:
    CIniFile() = default;
    // Parses the named file (save area first, then program folder); a missing file gives an
    // empty INI. With trace, the whole text is printed to the debug console when found.
    CIniFile(const char* fileName, bool trace);

    // Makes this an unnamed INI parsed from a copy of the text.
    void OpenFromString(const char* text);

    const IniKey* FindKey(const char* section, const char* key) const;
    bool SectionExists(const char* section) const;
    const char* ReadString(const char* section, const char* key, const char* def) const;
    int ReadInt(const char* section, const char* key, int def) const;
    // The value's leading number (atof), or def when the key is missing.
    double ReadReal(const char* section, const char* key, double def) const;

    bool WriteString(const char* section, const char* key, const char* value);
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* section);

    // Builds the text; when dirty and named, writes it into the save area and clears the dirty
    // flag. writeOk (may be null) tells whether a needed write succeeded.
    std::string Serialize(bool* writeOk = nullptr);

    bool IsDirty() const { return m_dirty; }
    const std::string& FileName() const { return m_fileName; }
    bool HasName() const { return m_named; }

  private:
    void Parse(const std::string& text);
    IniSection* FindSection(const char* name);
    const IniSection* FindSection(const char* name) const;

    std::string m_fileName;
    bool m_named = false;
    std::vector<IniSection> m_sections; // oldest first in storage, like the keys
    int m_lines = 0;
    bool m_dirty = false;
};

// The one INI the ini_* built-ins work on; opening another closes it first. Main thread only.
// The open INI, or null.
CIniFile* Ini_Current();
// Opens an unnamed INI parsed from a copy of the text.
void Ini_OpenFromString(const char* text);
// Opens the named file (see the constructor).
void Ini_Open(const char* name);
// Writes the open INI when it changed and has a name, frees it and answers its text; "" when
// none is open.
std::string Ini_Close();
