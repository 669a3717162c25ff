#include "engine/recorddelivery.h"

#include <thread>

#include "engine/codepage.h"
#include "engine/receptionsettings.h"
#include "engine/skarnowner.h"
#include "platform/keyboard.h"
#include "platform/stdiofile.h"

CRecordDelivery::CRecordDelivery(const CReceptionSettings& settings, CStdioFile* pLogFile,
                                 CKeyboard* pKeyboard, CSkarnOwner* pDisplay)
    : m_pLogFile(pLogFile),
      m_pKeyboard(pKeyboard),
      m_pDisplay(pDisplay),
      m_strForwardChar(settings.strForwardChar) {}

void CRecordDelivery::Deliver(const std::string& strOutData) {
    if (strOutData.empty())
        return;
    if (m_pKeyboard)
        m_pKeyboard->BeginRecord();
    for (size_t j = 0; j < strOutData.size(); ++j) {
        const bool bLast = j + 1 == strOutData.size();
        if (m_pLogFile)
            WriteLog(strOutData[j], bLast);
        if (m_pKeyboard)
            Type(strOutData[j], bLast);
    }
    if (m_pKeyboard)
        m_pKeyboard->EndRecord();
    if (m_pDisplay)
        m_pDisplay->AppendRecordLine(strOutData);
}

void CRecordDelivery::WriteLog(char c, bool bLast) {
    try {
        m_pLogFile->WriteString(std::string(1, c));
        if (bLast && !m_strForwardChar.empty())
            m_pLogFile->WriteString(m_strForwardChar);
    } catch (const CFileException&) {
        // A full disk or a vanished file loses what could not be written; the other outputs go on.
    }
}

void CRecordDelivery::Type(char c, bool bLast) {
    const char32_t cp = Cp1252ToUnicode(static_cast<unsigned char>(c));
    if (cp != kReplacementCharacter)
        m_pKeyboard->TypeCharacter(cp);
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
