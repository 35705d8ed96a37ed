/*
 * Keeps the entries in one list searched from the front without regard to case, so Write replaces
 * a known name in place and each name is held once.
 */
#include "data/Registry.h"

#include <strings.h>

void RegistryStore::Write(const char* name, const char* value)
{
    if (!name) return;
    for (Entry& e : m_entries)
    {
        if (strcasecmp(e.name.c_str(), name) == 0)
        {
            e.value = value ? value : "";
            return;
        }
    }
    m_entries.push_back(Entry{name, value ? value : ""});
}

// Points into the entry's own string, so a later Write or Clear can invalidate it.
const char* RegistryStore::Read(const char* name) const
{
    if (!name) return nullptr;
    for (const Entry& e : m_entries)
        if (strcasecmp(e.name.c_str(), name) == 0) return e.value.c_str();
    return nullptr;
}

bool RegistryStore::Exists(const char* name) const
{
    return Read(name) != nullptr;
}

void RegistryStore::Clear()
{
    m_entries.clear();
}

RegistryStore& Registry_Store()
{
    static RegistryStore store;
    return store;
}
