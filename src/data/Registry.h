// The in-memory registry behind the registry_* built-ins: name/value texts that live as long
// as the process; nothing touches the operating system's settings.
#pragma once

#include <string>
#include <vector>

class RegistryStore
{
  public:
    // Sets the value of the entry (names compared without regard to case), appending a new
    // entry at the tail for a new name.
    void Write(const char* name, const char* value);
    // The value, or null when the name is not present.
    const char* Read(const char* name) const;
    bool Exists(const char* name) const;
    void Clear();

  private:
    struct Entry
    {
        std::string name;
        std::string value;
    };
    std::vector<Entry> m_entries;
};

// The process-wide store.
RegistryStore& Registry_Store();
