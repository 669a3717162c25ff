#pragma once
// Hands an accepted record on to the outputs that are switched on, character by character, with all
// outputs served for one character before the next:
//   - the log file gets the character, and after the last one the forward character;
//   - the keyboard types it, pausing 10 ms after each key, and after the last one presses Enter for
//     forward character 13 or Tab for 9;
//   - the main window's text area shows the record on a line of its own once its last character is in.
// A log write that fails loses that character only: keystrokes and display go on, and nothing is shown.
// An empty record puts nothing anywhere.

#include <chrono>
#include <string>

class CKeyboard;
class CSkarnOwner;
class CStdioFile;
struct CReceptionSettings;

class CRecordDelivery {
public:
    static constexpr std::chrono::milliseconds kKeyPause{10};

    // A null output is switched off.
    CRecordDelivery(const CReceptionSettings& settings, CStdioFile* pLogFile, CKeyboard* pKeyboard,
                    CSkarnOwner* pDisplay);

    void Deliver(const std::string& strOutData);

private:
    void WriteLog(char c, bool bLast);
    void Type(char c, bool bLast);

    CStdioFile* m_pLogFile;
    CKeyboard* m_pKeyboard;
    CSkarnOwner* m_pDisplay;
    std::string m_strForwardChar;
};
