// The scripted dialog back end: answers the error dialog with button presses given in
// advance and records what it was shown. Installs itself while it lives.
#pragma once

#include "host/HostDialog.h"

#include <deque>
#include <string>
#include <vector>

class CScriptedDialog : public CHostDialogBackend
{
  public:
    explicit CScriptedDialog(std::deque<int> presses = {})
        : presses(std::move(presses)), m_previous(HostDialog_Install(this))
    {
    }
    ~CScriptedDialog() override { HostDialog_Install(m_previous); }

    int ErrorDialogButton(const char* text, bool canIgnore) override
    {
        shown.push_back(text ? text : "");
        ignoreOffered.push_back(canIgnore);
        if (presses.empty()) return canIgnore ? HOSTDLG_IGNORE : HOSTDLG_ABORT;
        int button = presses.front();
        presses.pop_front();
        return button;
    }
    void SetClipboardText(const char* text) override
    {
        clipboard = text ? text : "";
        ++clipboardWrites;
    }

    std::deque<int> presses;
    std::vector<std::string> shown; // the text at each showing
    std::vector<bool> ignoreOffered;
    std::string clipboard;
    int clipboardWrites = 0;

  private:
    CHostDialogBackend* m_previous;
};
