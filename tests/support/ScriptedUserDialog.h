// The scripted back end of the game's own dialogs: answers come from a queue the test fills
// and every dialog asked is recorded. An empty queue answers as a cancelled dialog. Installs
// itself while it lives.
#pragma once

#include "host/HostUserDialog.h"

#include <deque>
#include <string>
#include <vector>

struct ScriptedAnswer
{
    bool ok = false;
    std::string text;     // input: the typed text; login: the user name; file: the path
    std::string password; // login
};

struct AskedDialog
{
    std::string kind; // "message", "question", "input", "login", "file"
    std::string caption, text, defaultText;
    HostFileRequest file;
};

class CScriptedUserDialog : public CUserDialogBackend
{
  public:
    explicit CScriptedUserDialog(std::deque<ScriptedAnswer> answers = {})
        : answers(std::move(answers)), m_previous(HostUserDialog_Install(this))
    {
    }
    ~CScriptedUserDialog() override { HostUserDialog_Install(m_previous); }

    void Message(const char* caption, const char* text) override
    {
        Record("message", caption, text, nullptr);
        Next();
    }
    bool Question(const char* caption, const char* text) override
    {
        Record("question", caption, text, nullptr);
        return Next().ok;
    }
    bool Input(const char* caption, const char* prompt, const char* defaultText, std::string* answer) override
    {
        Record("input", caption, prompt, defaultText);
        ScriptedAnswer a = Next();
        if (a.ok) *answer = a.text;
        return a.ok;
    }
    bool Login(const char* user, const char* password, std::string* userOut,
               std::string* passwordOut) override
    {
        Record("login", "", user, password);
        ScriptedAnswer a = Next();
        if (!a.ok) return false;
        *userOut = a.text;
        *passwordOut = a.password;
        return true;
    }
    // An asynchronous dialog stays open for pollsToWait polls (steps) before its answer.
    void Begin(const HostDialogRequest& request) override
    {
        m_wait = pollsToWait;
        CUserDialogBackend::Begin(request);
    }
    bool Poll(HostDialogAnswer* answer) override
    {
        if (m_wait > 0)
        {
            --m_wait;
            return false;
        }
        return CUserDialogBackend::Poll(answer);
    }
    void Abandon() override
    {
        ++abandoned;
        CUserDialogBackend::Abandon();
    }
    bool ChooseFile(const HostFileRequest& request, std::string* path) override
    {
        Record("file", "", request.name.c_str(), nullptr);
        asked.back().file = request;
        ScriptedAnswer a = Next();
        if (a.ok) *path = a.text;
        return a.ok;
    }

    std::deque<ScriptedAnswer> answers;
    std::vector<AskedDialog> asked;
    int pollsToWait = 0;
    int abandoned = 0;

  private:
    int m_wait = 0;
    void Record(const char* kind, const char* caption, const char* text, const char* defaultText)
    {
        asked.push_back({kind, caption ? caption : "", text ? text : "", defaultText ? defaultText : "", {}});
    }
    ScriptedAnswer Next()
    {
        if (answers.empty()) return {};
        ScriptedAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    CUserDialogBackend* m_previous;
};

inline ScriptedAnswer Ok(std::string text = "", std::string password = "")
{
    return {true, std::move(text), std::move(password)};
}
inline ScriptedAnswer Cancel()
{
    return {};
}
