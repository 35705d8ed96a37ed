// A fresh folder below the system's temporary folder for one test, deleted afterwards.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

class ScratchFolder
{
  public:
    ScratchFolder()
    {
        const char* base = getenv("TMPDIR");
        std::string templ = std::string(base && base[0] == '/' ? base : "/tmp") + "/runner_test_XXXXXX";
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data()))
        {
            // Resolve links (such as a /tmp that is one) so paths compare as the code sees them.
            char* real = realpath(buf.data(), nullptr);
            m_path = real ? real : buf.data();
            free(real);
        }
    }
    ~ScratchFolder()
    {
        if (!m_path.empty()) nftw(m_path.c_str(), Remove, 16, FTW_DEPTH | FTW_PHYS);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& rest) const { return m_path + "/" + rest; }

    // Writes a file below the folder (creating its folders), bytes exactly as given.
    std::string Write(const std::string& rest, const std::string& bytes) const
    {
        std::string full = m_path + "/" + rest;
        for (size_t i = m_path.size() + 1; i < full.size(); i++)
            if (full[i] == '/') mkdir(full.substr(0, i).c_str(), 0777);
        std::ofstream(full, std::ios::binary) << bytes;
        return full;
    }

    static std::string Read(const std::string& full)
    {
        std::ifstream in(full, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

  private:
    static int Remove(const char* p, const struct stat* st, int, FTW*)
    {
        if (S_ISDIR(st->st_mode)) chmod(p, 0700);
        return ::remove(p);
    }
    std::string m_path;
};
