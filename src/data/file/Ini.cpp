/*
 * Parses INI text into sections and keys, edits them in memory and turns them back into text. New
 * entries are appended while lookups and output run from the back, so the last one added wins and
 * is written first. Edits set a dirty flag, and Serialize writes the file when that flag is set
 * and the INI has a name. The Ini_ functions own a single instance, and closing it serializes it
 * before it is freed.
 */
#include "data/file/Ini.h"

#include "base/Console.h"
#include "base/MemoryManager.h"
#include "data/file/LoadSave.h"

#include <cstdlib>
#include <cstring>

CIniFile::CIniFile(const char* fileName, bool trace)
{
    m_fileName = fileName ? fileName : "";
    // Tells a null name from an empty one, since m_fileName is empty for both.
    m_named = fileName != nullptr;
    int size = 0;
    uint8_t* block = nullptr;
    if (fileName)
    {
        if (LoadSave_SaveFileExists(fileName)) block = LoadSave_ReadSaveFile(fileName, &size);
        // Also reached when the save file exists but could not be read.
        if (!block) block = LoadSave_ReadBundleFile(fileName, &size);
    }
    if (!block) return;
    std::string text((const char*)block, (size_t)size);
    MEM_FREE(block);
    if (trace) DebugConsole->Output("%s file contents: %s\n", fileName, text.c_str());
    Parse(text);
}

void CIniFile::OpenFromString(const char* text)
{
    m_fileName.clear();
    m_named = false;
    m_sections.clear();
    m_dirty = false;
    Parse(text ? std::string(text) : std::string());
}

static bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

void CIniFile::Parse(const std::string& text)
{
    const size_t len = text.size();
    size_t pos = 0;
    m_lines = 0;
    // Skips the UTF-8 byte-order mark. Left in place, it would hide a '#' or ';' right behind it,
    // and a '[' inside that comment would be taken for a header.
    if (len > 2 && (uint8_t)text[0] == 0xEF && (uint8_t)text[1] == 0xBB && (uint8_t)text[2] == 0xBF) pos = 3;

    // Blanks, and comments from '#' or ';' to the next CR (stepped over) or up to the next LF.
    auto skip = [&]()
    {
        for (;;)
        {
            while (pos < len && IsBlank(text[pos]))
            {
                if (text[pos] == '\n') m_lines++;
                pos++;
            }
            if (pos < len && (text[pos] == '#' || text[pos] == ';'))
            {
                while (pos < len && text[pos] != '\r' && text[pos] != '\n')
                    pos++;
                // For "\r\n" the CR is dropped here and the blank loop then counts the LF, which
                // keeps m_lines right for the empty-value test below.
                if (pos < len && text[pos] == '\r') pos++;
                continue;
            }
            return;
        }
    };

    for (;;)
    {
        // A section header; whatever stands before it (keys included) is passed over.
        skip();
        size_t open = text.find('[', pos);
        if (open == std::string::npos) return;
        size_t close = text.find(']', open + 1);
        if (close == std::string::npos) return;
        for (size_t i = pos; i < open; i++)
            if (text[i] == '\n') m_lines++;
        m_sections.push_back(IniSection{text.substr(open + 1, close - open - 1), {}});
        // The reference stays valid because m_sections does not grow again until the key loop has
        // ended.
        IniSection& section = m_sections.back();
        pos = close + 1;

        for (;;)
        {
            skip();
            if (pos >= len) return;
            // pos stays on the '[' so that the outer loop finds this header next.
            if (text[pos] == '[') break;
            // The key name runs to the next '=', which may stand on a later line.
            size_t eq = text.find('=', pos);
            if (eq == std::string::npos) return;
            // Trims blanks and comment signs from the end of the name: "speed ;=5" gives the key
            // "speed".
            size_t nameEnd = eq;
            while (nameEnd > pos &&
                   (IsBlank(text[nameEnd - 1]) || text[nameEnd - 1] == '#' || text[nameEnd - 1] == ';'))
                nameEnd--;
            for (size_t i = pos; i < eq; i++)
                if (text[i] == '\n') m_lines++;
            std::string name = text.substr(pos, nameEnd - pos);
            pos = eq + 1;

            // A changed line count shows that skip left the line. In "a=\nb=2" it passes the LF,
            // so "a" is dropped and parsing goes on at "b".
            int linesBefore = m_lines;
            skip();
            if (m_lines != linesBefore || pos >= len) continue; // nothing on the line after '=': no key

            size_t start = pos, end;
            // A quoted value ends at the same kind of quote, so "it's" in double quotes is kept
            // whole and may also hold '#' or ';'. Without a closing quote it runs to the end of
            // the line.
            char q = text[pos];
            if (q == '"' || q == '\'')
            {
                start = pos + 1;
                end = start;
                while (end < len && text[end] != q && text[end] != '\r' && text[end] != '\n')
                    end++;
                // Moves on to the line end, so text behind the closing quote is not read as the
                // next key.
                pos = end;
                while (pos < len && text[pos] != '\r' && text[pos] != '\n')
                    pos++;
            }
            else
            {
                // "a=5 ; note" stops at the ';' and is trimmed to "5"; the next skip then drops
                // the comment.
                end = start;
                while (end < len && text[end] != '\r' && text[end] != '\n' && text[end] != '#' &&
                       text[end] != ';')
                    end++;
                pos = end;
            }
            while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t'))
                end--;
            section.keys.push_back(IniKey{name, text.substr(start, end - start), false});
        }
    }
}

IniSection* CIniFile::FindSection(const char* name)
{
    if (!name) return nullptr;
    // Runs from the back, so of two sections with the same name the later one is found. The
    // pointer holds until m_sections changes.
    for (size_t i = m_sections.size(); i-- > 0;)
        if (m_sections[i].name == name) return &m_sections[i];
    return nullptr;
}

const IniSection* CIniFile::FindSection(const char* name) const
{
    return const_cast<CIniFile*>(this)->FindSection(name);
}

bool CIniFile::SectionExists(const char* section) const
{
    return FindSection(section) != nullptr;
}

const IniKey* CIniFile::FindKey(const char* section, const char* key) const
{
    // Keys are looked up in the newest section of that name only; an older section with the same
    // name is not searched.
    const IniSection* s = FindSection(section);
    if (!s || !key) return nullptr;
    for (size_t i = s->keys.size(); i-- > 0;)
        if (s->keys[i].name == key) return &s->keys[i];
    return nullptr;
}

const char* CIniFile::ReadString(const char* section, const char* key, const char* def) const
{
    const IniKey* k = FindKey(section, key);
    // The answer points into the stored key, so it must not be kept across a write to or deletion
    // of that key. def is handed back as given.
    return k ? k->value.c_str() : def;
}

int CIniFile::ReadInt(const char* section, const char* key, int def) const
{
    const IniKey* k = FindKey(section, key);
    // def covers a missing key only: "12abc" gives 12 and "abc" gives 0.
    return k ? atoi(k->value.c_str()) : def;
}

double CIniFile::ReadReal(const char* section, const char* key, double def) const
{
    const IniKey* k = FindKey(section, key);
    return k ? atof(k->value.c_str()) : def;
}

bool CIniFile::WriteString(const char* section, const char* key, const char* value)
{
    // Set before the flush command is tested, so that a flush writes the file even when nothing
    // else has changed.
    m_dirty = true;
    // This section name is reserved for commands: nothing is stored under it, and the answer is
    // true for any key.
    if (section && strcmp(section, "SYSTEM_COMMAND") == 0)
    {
        if (key && value && strcmp(key, "INI_FILE_FLUSH") == 0 && strcmp(value, "NOW") == 0) Serialize();
        return true;
    }
    if (!section || !key) return false;
    IniSection* s = FindSection(section);
    if (!s)
    {
        m_sections.push_back(IniSection{section, {}});
        s = &m_sections.back();
    }
    IniKey* k = const_cast<IniKey*>(FindKey(section, key));
    if (!k)
    {
        s->keys.push_back(IniKey{key, "", false});
        k = &s->keys.back();
    }
    // Reads answer the text as written; only the file form carries the quotes.
    k->value = value ? value : "";
    // A null value is written as a bare "key=", which Parse drops on the next read, while an empty
    // string is written as key="" and survives.
    k->quoted = value != nullptr;
    return true;
}

bool CIniFile::DeleteKey(const char* section, const char* key)
{
    IniSection* s = FindSection(section);
    if (!s || !key) return false;
    for (size_t i = s->keys.size(); i-- > 0;)
    {
        // Removes the newest match alone; an older key with the same name then becomes the one
        // that lookups find.
        if (s->keys[i].name == key)
        {
            s->keys.erase(s->keys.begin() + (long)i);
            m_dirty = true;
            return true;
        }
    }
    return false;
}

bool CIniFile::DeleteSection(const char* section)
{
    IniSection* s = FindSection(section);
    if (!s) return false;
    m_sections.erase(m_sections.begin() + (s - m_sections.data()));
    m_dirty = true;
    return true;
}

std::string CIniFile::Serialize(bool* writeOk)
{
    std::string out;
    for (size_t i = m_sections.size(); i-- > 0;)
    {
        const IniSection& s = m_sections[i];
        out += "[" + s.name + "]\r\n";
        for (size_t j = s.keys.size(); j-- > 0;)
        {
            const IniKey& k = s.keys[j];
            out += k.name + "=" + (k.quoted ? "\"" + k.value + "\"" : k.value) + "\r\n";
        }
    }
    // Stays true when no write was due, so false means that a write was tried and failed.
    bool ok = true;
    if (m_dirty && m_named)
    {
        ok = LoadSave_WriteSaveFile(m_fileName.c_str(), out.data(), (int)out.size());
        m_dirty = false;
    }
    if (writeOk) *writeOk = ok;
    return out;
}

namespace
{
CIniFile* s_current = nullptr;
} // namespace

CIniFile* Ini_Current()
{
    return s_current;
}

void Ini_OpenFromString(const char* text)
{
    Ini_Close();
    s_current = new CIniFile();
    s_current->OpenFromString(text);
}

void Ini_Open(const char* name)
{
    // Closing comes before reading, so opening the same name again sees the changes just written.
    Ini_Close();
    s_current = new CIniFile(name, false);
}

std::string Ini_Close()
{
    if (!s_current) return std::string();
    std::string text = s_current->Serialize();
    delete s_current;
    s_current = nullptr;
    return text;
}
