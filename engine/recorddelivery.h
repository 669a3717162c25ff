#pragma once
// Hands an accepted record on to the outputs that are switched on, in this order:
//   - the log file gets the record and the forward character in one write, before the first key is
//     typed (a failed write keeps the record for later; keystrokes and display go on);
//   - the keyboard types it, pausing 10 ms after each key, and after the last one presses Enter for
//     forward character 13 or Tab for 9; a character the keyboard cannot type, and every control
//     character (C0 and DEL: a tag's Ctrl-C, Escape or line feed must not act in the focused program),
//     is left out; once the record is typed, the skipped-characters callback gets those it left out,
//     in their order (the record still goes to the other outputs);
//   - the main window's text area shows the record on a line of its own.
// An empty record puts nothing anywhere.
//
// Typing stops at the next key once *pbTyping turns false (the connection is ending): no key is held
// down, and the records still reach the log file and the display, so that Disconnect and Exit need
// not wait for a backlog of keystrokes.

#include <atomic>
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

    using SkippedCharacters = std::function<void(const std::u32string& strSkipped)>;

    // A null output is switched off; a null pbTyping never stops the typing.
    CRecordDelivery(const CReceptionSettings& settings, CLogWriter* pLog, CKeyboard* pKeyboard,
                    CSkarnOwner* pDisplay, SkippedCharacters fnSkipped = {},
                    const std::atomic<bool>* pbTyping = nullptr);

    void Deliver(const std::string& strOutData);

private:
    void Type(char c, bool bLast, std::u32string& strSkipped);
    bool TypingStopped() const { return m_pbTyping && !m_pbTyping->load(); }

    CLogWriter* m_pLog;
    CKeyboard* m_pKeyboard;
    CSkarnOwner* m_pDisplay;
    std::string m_strForwardChar;
    SkippedCharacters m_fnSkipped;
    const std::atomic<bool>* m_pbTyping;
};
