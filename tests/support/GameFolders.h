// The folders of a game for file tests: the current folder and the program folder are
// <root>/prog, the save area <root>/save. The current folder and the folder settings are put
// back when the object goes.
#pragma once

#include "data/file/LoadSave.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <unistd.h>

class CGameFolders
{
  public:
    CGameFolders()
    {
        char buf[PATH_MAX];
        if (getcwd(buf, sizeof buf) != nullptr) m_oldCwd = buf;
        root.Write("prog/.keep", "");
        if (chdir((root / "prog").c_str()) != 0) ADD_FAILURE() << "cannot enter " << root / "prog";
        LoadSave_SetSaveDirectory((root / "save").c_str());
        LoadSave_SetProgramDirectory((root / "prog").c_str());
    }
    ~CGameFolders()
    {
        LoadSave_SetSaveDirectory(nullptr);
        LoadSave_SetProgramDirectory(nullptr);
        if (m_oldCwd.empty() || chdir(m_oldCwd.c_str()) != 0)
            ADD_FAILURE() << "cannot return to " << m_oldCwd;
    }
    CGameFolders(const CGameFolders&) = delete;
    CGameFolders& operator=(const CGameFolders&) = delete;

    ScratchFolder root;

  private:
    std::string m_oldCwd;
};
