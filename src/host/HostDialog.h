// The error dialog's platform side: a back end shows the dialog and answers which
// button was pressed. Three back ends: SDL message boxes when there is a real display,
// a headless one that logs the text and answers the default without blocking, and a
// scripted one that tests install (tests/support/ScriptedDialog.h).
#pragma once

// The dialog's buttons, by their control ids.
enum HostDialogButton : int
{
    HOSTDLG_ABORT = 3,
    HOSTDLG_IGNORE = 4,
    HOSTDLG_COPY = 1063,
    HOSTDLG_CLEAR = 1064,
};

class CHostDialogBackend
{
  public:
    virtual ~CHostDialogBackend() = default;
    // Shows the error dialog with its current text (the Ignore button only when
    // canIgnore) until a button is pressed, and answers it. The dialog is shown again
    // after Copy and Clear.
    virtual int ErrorDialogButton(const char* text, bool canIgnore) = 0;
    // Puts text on the clipboard.
    virtual void SetClipboardText(const char* text) = 0;
    // True when a person sees the dialog (start-up pauses are only worth it then).
    virtual bool Interactive() const { return false; }
};

// The back end in use: the installed one, else SDL with a real display, else headless.
CHostDialogBackend* HostDialog_Backend();
// Installs a back end (null restores the automatic choice); returns the previous one.
CHostDialogBackend* HostDialog_Install(CHostDialogBackend* backend);
