/*
 * Sends each record to its outputs one after the other in the caller's thread, so the pauses
 * between keys hold up the display line and the next record. Deliver brackets the typing with
 * BeginRecord and EndRecord; Type handles one byte and collects what was left out.
 */
#include "engine/recorddelivery.h"

#include <thread>

#include "engine/codepage.h"
#include "engine/logwriter.h"
#include "engine/receptionsettings.h"
#include "engine/skarnowner.h"
#include "platform/keyboard.h"

CRecordDelivery::CRecordDelivery(const CReceptionSettings& settings, CLogWriter* pLog, CKeyboard* pKeyboard,
                                 CSkarnOwner* pDisplay, SkippedCharacters fnSkipped,
                                 const std::atomic<bool>* pbTyping)
    : m_pLog(pLog),
      m_pKeyboard(pKeyboard),
      m_pDisplay(pDisplay),
      m_strForwardChar(settings.strForwardChar),
      m_fnSkipped(std::move(fnSkipped)),
      m_pbTyping(pbTyping) {}

void CRecordDelivery::Deliver(const std::string& strOutData) {
    if (strOutData.empty())
        return;
    if (m_pLog)
        m_pLog->Write(strOutData + m_strForwardChar);
    if (m_pKeyboard && !TypingStopped()) {
        // The characters that will be typed, for the keyboard to prepare keys for.
        std::u32string strCharacters;
        for (char c : strOutData) {
            // The cast matters: a plain char above 0x7F may be negative and would not give the
            // byte's code page value.
            const char32_t cp = Cp1252ToUnicode(static_cast<unsigned char>(c));
            if (!IsControlCharacter(cp))
                strCharacters += cp;
        }
        m_pKeyboard->BeginRecord(strCharacters);
        std::u32string strSkipped;
        // After a stop the loop runs on, but Type returns at once, so EndRecord still follows
        // BeginRecord.
        for (size_t j = 0; j < strOutData.size(); ++j)
            Type(strOutData[j], j + 1 == strOutData.size(), strSkipped);
        m_pKeyboard->EndRecord();
        if (!strSkipped.empty() && m_fnSkipped)
            m_fnSkipped(strSkipped);
    }
    if (m_pDisplay)
        m_pDisplay->AppendRecordLine(strOutData);
}

void CRecordDelivery::Type(char c, bool bLast, std::u32string& strSkipped) {
    if (TypingStopped())
        return;
    const char32_t cp = Cp1252ToUnicode(static_cast<unsigned char>(c));
    if (IsControlCharacter(cp)) {
        strSkipped += cp;  // no key, so no pause either
    } else {
        if (cp != kReplacementCharacter && !m_pKeyboard->TypeCharacter(cp))
            strSkipped += cp;
        std::this_thread::sleep_for(kKeyPause);
    }
    // The forward key hangs on the last byte, even if that byte was a control character and left
    // out.
    if (!bLast || m_strForwardChar.size() != 1 || TypingStopped())
        return;
    if (m_strForwardChar[0] == '\r') {
        m_pKeyboard->TypeKey(CKeyboard::kReturn);
    } else if (m_strForwardChar[0] == '\t') {
        m_pKeyboard->TypeKey(CKeyboard::kTab);
    }
    // This pause follows any one-byte forward character, also one that presses no key here.
    std::this_thread::sleep_for(kKeyPause);
}
