#pragma once
// The services that the main window lends the engine: its settings store, its menu bar, its message
// boxes and its text area. The engine reaches its owner only through these, so it runs without a window too.

#include <string>

class CRegSkarn;

class CSkarnOwner {
public:
    enum BoxIcon { kIconNone, kIconWarning };

    virtual ~CSkarnOwner() = default;

    // A text of the string table in the language of the user interface.
    virtual std::string LoadString(unsigned nID) = 0;
    // The window's own store, through which the reception thread reads its settings at its start.
    virtual CRegSkarn& GetReg() = 0;
    // Enables or greys a command of the main menu; DrawMenuBar shows the changes.
    virtual void EnableMenuItem(unsigned nID, bool bEnable) = 0;
    virtual void DrawMenuBar() = 0;
    // A box with an OK button on the main window; an empty caption shows the application's name.
    // Called from the reception thread it must not wait for the window's thread, which may be
    // waiting in Disconnect for the reception thread to end: the box is shown and the call returns.
    virtual void MessageBox(const std::string& strText, const std::string& strCaption, BoxIcon icon) = 0;
    // The same box, but it neither waits nor takes the keyboard focus: what the user is told while
    // keystrokes are being typed must not catch them. From any thread.
    virtual void Notice(const std::string& strText, const std::string& strCaption, BoxIcon icon) = 0;
    // Appends a delivered record (bytes of Windows-1252) to what the text area shows now, on a line of
    // its own, with the caret at the end and in view. Called from the reception thread, like a message
    // box it must not wait for the window's thread.
    virtual void AppendRecordLine(const std::string& strRecord) = 0;
    // The reader went away while connected (bLost), or came back. Called from the reception thread,
    // it must not wait for the window's thread either.
    virtual void ReaderStateChanged(bool bLost) { (void)bLost; }
};
