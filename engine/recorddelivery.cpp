#include "engine/recorddelivery.h"

#include <thread>

#include "engine/codepage.h"
#include "engine/logwriter.h"
#include "engine/receptionsettings.h"
#include "engine/skarnowner.h"
#include "platform/keyboard.h"

CRecordDelivery::CRecordDelivery(const CReceptionSettings& settings, CLogWriter* pLog, CKeyboard* pKeyboard,
                                 CSkarnOwner* pDisplay, SkippedCharacter fnSkipped)
    : m_pLog(pLog),
      m_pKeyboard(pKeyboard),
      m_pDisplay(pDisplay),
      m_strForwardChar(settings.strForwardChar),
      m_fnSkipped(std::move(fnSkipped)) {}

void CRecordDelivery::Deliver(const std::string& strOutData) {
    if (strOutData.empty())
        return;
    if (m_pLog)
        m_pLog->Write(strOutData + m_strForwardChar);
    if (m_pKeyboard) {
        std::u32string strCharacters;
        for (char c : strOutData)
            strCharacters += Cp1252ToUnicode(static_cast<unsigned char>(c));
        m_pKeyboard->BeginRecord(strCharacters);
        for (size_t j = 0; j < strOutData.size(); ++j)
            Type(strOutData[j], j + 1 == strOutData.size());
        m_pKeyboard->EndRecord();
    }
    if (m_pDisplay)
        m_pDisplay->AppendRecordLine(strOutData);
}

void CRecordDelivery::Type(char c, bool bLast) {
    const char32_t cp = Cp1252ToUnicode(static_cast<unsigned char>(c));
    if (cp != kReplacementCharacter && !m_pKeyboard->TypeCharacter(cp) && m_fnSkipped)
        m_fnSkipped(cp);
    std::this_thread::sleep_for(kKeyPause);
    if (!bLast || m_strForwardChar.size() != 1)
        return;
    if (m_strForwardChar[0] == '\r') {
        m_pKeyboard->TypeKey(CKeyboard::kReturn);
    } else if (m_strForwardChar[0] == '\t') {
        m_pKeyboard->TypeKey(CKeyboard::kTab);
    }
    std::this_thread::sleep_for(kKeyPause);
}
