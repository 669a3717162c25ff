#pragma once
// Hands an accepted record on to the outputs that are switched on, in this order:
//   - the log file gets the record and the forward character in one write, before the first key is
//     typed (a failed write keeps the record for later; keystrokes and display go on);
//   - the keyboard types it, pausing 10 ms after each key, and after the last one presses Enter for
//     forward character 13 or Tab for 9; a character the keyboard cannot type is handed to the
//     skipped-character callback (the record still goes to the other outputs);
//   - the main window's text area shows the record on a line of its own.
// An empty record puts nothing anywhere.

#include <chrono>
#include <functional>
#include <string>

class CKeyboard;
class CSkarnOwner;
class CLogWriter;
struct CReceptionSettings;

class CRecordDelivery {
public:
    static constexpr std::chrono::milliseconds kKeyPause{10};

    using SkippedCharacter = std::function<void(char32_t cp)>;

    // A null output is switched off.
    CRecordDelivery(const CReceptionSettings& settings, CLogWriter* pLog, CKeyboard* pKeyboard,
                    CSkarnOwner* pDisplay, SkippedCharacter fnSkipped = {});

    void Deliver(const std::string& strOutData);

private:
    void Type(char c, bool bLast);

    CLogWriter* m_pLog;
    CKeyboard* m_pKeyboard;
    CSkarnOwner* m_pDisplay;
    std::string m_strForwardChar;
    SkippedCharacter m_fnSkipped;
};
