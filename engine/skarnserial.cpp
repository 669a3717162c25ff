#include "engine/skarnserial.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>
#include <utility>

#include "engine/codepage.h"
#include "engine/keyboardnotice.h"
#include "engine/logwriter.h"
#include "engine/receptionsettings.h"
#include "engine/recordpipeline.h"
#include "engine/skarnowner.h"
#include "platform/commport.h"
#include "platform/keyboard.h"
#include "platform/statefolder.h"
#include "resources/resourceids.h"
#include "settings/regskarn.h"

namespace {

constexpr const char* kCaption = "Skarn";

// Said after a failed write: the records are not lost yet.
constexpr const char* kLogKeptText =
    "\n\nDie Datensätze werden aufbewahrt und nachgetragen, sobald das Schreiben wieder gelingt.";

const char* CauseText(int cause) {
    switch (cause) {
        case CFileException::genericException:
            return "Nicht definierter Fehler";
        case CFileException::fileNotFound:
            return "Datei nicht gefunden";
        case CFileException::badPath:
            return "Ungültiger Pfad";
        case CFileException::tooManyOpenFiles:
            return "Zu viele geöffnete Dateien";
        case CFileException::accessDenied:
            return "Zugriff verweigert";
        case CFileException::invalidFile:
            return "Verwendung eines ungültigen File-Handles";
        case CFileException::removeCurrentDir:
            return "Das aktuelle Arbeitsverzeichnis kann nicht gelöscht werden";
        case CFileException::directoryFull:
            return "Keine Verzeichniseinträge mehr frei";
        case CFileException::badSeek:
            return "Fehler beim Setzen des Dateizeigers";
        case CFileException::hardIO:
            return "Die Hardware reagiert nicht";
        case CFileException::sharingViolation:
            return "Fehler bei gemeinsamen Zugriff (Sharing)";
        case CFileException::lockViolation:
            return "Fehler bei gemeinsamen Zugriff (Lock)";
        case CFileException::diskFull:
            return "Kein Speicherplatz auf dem Laufwerk mehr frei";
        case CFileException::endOfFile:
            return "Ende der Datei erreicht";
        default:
            return nullptr;
    }
}

}  // namespace

CSkarnSerial::CSkarnSerial() = default;

CSkarnSerial::~CSkarnSerial() {
    StopReception();
    SaveKeptRecords();
}

void CSkarnSerial::EndWithoutWindow() {
    StopReception();
    SaveKeptRecords();
}

bool CSkarnSerial::Init(CSkarnOwner* pOwner) {
    if (!pOwner)
        return false;
    m_pOwner = pOwner;
    return true;
}

bool CSkarnSerial::ConfigurePort() {
    CRegSkarn reg;
    CommState dcb;
    m_hComm->GetState(dcb);
    uint32_t dwBaudRate = 0, dwParity = 0, dwDatenBits = 0, dwStopBits = 0, dwDtrDsr = 0, dwRtsCts = 0,
             dwXonXoff = 0;
    reg.GetBaudRate(dwBaudRate);
    reg.GetParity(dwParity);
    reg.GetDatenBits(dwDatenBits);
    reg.GetStopBits(dwStopBits);
    reg.GetDtrDsr(dwDtrDsr);
    reg.GetRtsCts(dwRtsCts);
    reg.GetXonXoff(dwXonXoff);

    dcb.BaudRate = dwBaudRate;
    dcb.Parity = static_cast<uint8_t>(dwParity);
    dcb.ByteSize = static_cast<uint8_t>(dwDatenBits);
    dcb.StopBits = static_cast<uint8_t>(dwStopBits);
    dcb.fOutxDsrFlow = dwDtrDsr & 1;
    dcb.fDtrControl = dwDtrDsr ? kLineControlHandshake : kLineControlEnable;
    dcb.fOutxCtsFlow = dwRtsCts & 1;
    dcb.fRtsControl = dwRtsCts ? kLineControlHandshake : kLineControlEnable;
    dcb.fOutX = dwXonXoff & 1;
    dcb.fInX = dcb.fOutX;
    dcb.XonChar = 17;
    dcb.XoffChar = 19;
    dcb.XonLim = 100;
    dcb.XoffLim = 100;
    dcb.fBinary = true;
    dcb.fParity = true;
    return m_hComm->SetState(dcb);
}

bool CSkarnSerial::Connect() {
    if (!m_pOwner || m_bConnected || m_hComm)
        return false;
    CRegSkarn reg;
    uint32_t dwPort = 0;
    reg.GetPort(dwPort);
    char szPort[15];
    std::snprintf(szPort, sizeof szPort, dwPort <= 9 ? "COM%u" : "\\\\.\\COM%u", dwPort);
    m_OpenError = CommOpenError{};
    m_hComm = CCommPort::Open(szPort, &m_OpenError);
    if (!m_hComm)
        return false;
    m_strDevicePath = m_hComm->DevicePath();
    m_bLost = false;

    m_hComm->SetMask(kEvRxChar);
    m_hComm->Purge();
    // Reads never wait (the thread reads exactly what the port has waiting) and nothing is written,
    // so there are no queue sizes or time-outs to set. A speed of 0 fails in ConfigurePort.
    if (!ConfigurePort()) {
        m_OpenError = CommOpenError{CommOpenError::kSettings, m_hComm->DevicePath()};
        m_bConnected = false;
        m_hComm.reset();
        return false;
    }

    // The keyboard is opened here, on the window's thread, and used by the reception thread.
    uint32_t dwToWindow = 0;
    reg.GetToWindow(dwToWindow);
    CKeyboard::OpenResult keyboard;
    if (dwToWindow) {
        reg.GetRemoteDesktopToken(keyboard.strConsentToken);
        const std::string strToken = keyboard.strConsentToken;
        m_pKeyboard = CKeyboard::Open(&keyboard);
        if (m_pKeyboard && keyboard.strConsentToken != strToken)
            reg.SetRemoteDesktopToken(keyboard.strConsentToken);
    }

    m_bConnected = true;
    m_LogReady = std::promise<void>();
    try {
        m_hThread = std::thread(&CSkarnSerial::ReceiveThread, this, m_LogReady.get_future());
    } catch (const std::system_error&) {
        m_bConnected = false;
        m_hComm.reset();
        m_pKeyboard.reset();
        return false;
    }
    m_hComm->SetDtr(true);
    SwitchMenu(true);

    uint32_t dwToFile = 0;
    reg.GetToFile(dwToFile);
    if (dwToFile) {
        OpenLogFile(reg);
    } else {
        m_LogReady.set_value();
    }
    if (m_bConnected && dwToWindow)
        TellKeyboardRoute(keyboard.failure);
    return true;
}

// Without a keyboard the connection stays up for the other outputs. The user is told why, and on a
// Wayland desktop which route types the keys; each once, not again at the next connect.
void CSkarnSerial::TellKeyboardRoute(CKeyboard::Failure failure) {
    const unsigned nNotice = KeyboardNoticeId(m_pKeyboard.get(), failure);
    if (nNotice == 0 || nNotice == m_nKeyboardNotice)
        return;
    m_nKeyboardNotice = nNotice;
    std::string strText = m_pOwner->LoadString(nNotice);
    if (m_pKeyboard && m_pKeyboard->TypesOnFirstOfSeveralLayouts())
        strText += "\n" + m_pOwner->LoadString(IDS_KEYS_FIRST_LAYOUT_ONLY);
    m_pOwner->Notice(strText, kCaption, m_pKeyboard ? CSkarnOwner::kIconNone : CSkarnOwner::kIconWarning);
}

void CSkarnSerial::OpenLogFile(CRegSkarn& reg) {
    uint32_t dwFileOverwrite = 0;
    std::string strToFilename;
    reg.GetFileOverwrite(dwFileOverwrite);
    reg.GetToFilename(strToFilename);
    const unsigned nMode = dwFileOverwrite
                               ? CStdioFile::modeCreate | CStdioFile::modeWrite
                               : CStdioFile::modeCreate | CStdioFile::modeNoTruncate | CStdioFile::modeWrite;
    bool bOpen = m_LogFile.Open(strToFilename, nMode, &m_FileError);
    if (bOpen) {
        try {
            m_LogFile.SeekToEnd();
        } catch (const CFileException& e) {
            m_FileError = e;
            bOpen = false;
        }
    }
    // The connection is going down: the thread must not deliver while the user reads the warning.
    if (!bOpen)
        m_bConnected = false;
    m_LogReady.set_value();
    if (!bOpen) {
        m_pOwner->MessageBox(FileErrorText(m_FileError), kCaption, CSkarnOwner::kIconWarning);
        Disconnect();
    }
}

bool CSkarnSerial::Disconnect() {
    const bool bHadPort = m_hComm != nullptr;
    StopReception();
    if (bHadPort && m_pOwner)
        SwitchMenu(false);
    return true;
}

// Ends the thread, drops DTR, closes the port and the log file. Safe to call when there is nothing to stop.
void CSkarnSerial::StopReception() {
    m_bConnected = false;
    if (m_hComm)
        m_hComm->SetMask(0);
    // join returns at once for a thread that has already ended, however early it ended.
    if (m_hThread.joinable())
        m_hThread.join();
    if (m_hComm) {
        m_hComm->SetDtr(false);
        m_hComm->Purge();
        m_hComm.reset();
    }
    m_bLost = false;
    m_pKeyboard.reset();
    if (m_pLogWriter)
        m_pLogWriter->Finish();  // records that could not be written get a last try; the rest stay kept
    m_pLogWriter.reset();
    try {
        m_LogFile.Close();  // closing a log file that is not open does nothing
    } catch (const CFileException&) {
    }
}

std::string CSkarnSerial::SaveKeptRecords() {
    const size_t nDropped = m_KeptRecords.DroppedCount();
    if (m_KeptRecords.Empty() && nDropped == 0)
        return {};
    char szDate[16] = "";
    const std::time_t now = std::time(nullptr);
    if (const std::tm* pLocal = std::localtime(&now))
        std::strftime(szDate, sizeof szDate, "%Y-%m-%d", pLocal);
    CFileException error;
    const std::string strPath = StateFilePath(std::string("SkarnLog-") + szDate + ".txt", &error);
    CKeptRecords::Saved saved;
    if (!m_KeptRecords.Empty()) {
        if (!strPath.empty())
            saved = m_KeptRecords.SaveTo(strPath);
        else
            saved = {0, m_KeptRecords.Count(), error.m_lOsError, error.m_cause};
    }
    m_KeptRecords.ForgetDropped();
    return TellSavedRecords(saved, nDropped, m_KeptRecords.m_strLogName,
                            strPath.empty() ? error.m_strFileName : strPath);
}

std::string CSkarnSerial::TellSavedRecords(const CKeptRecords::Saved& saved, size_t nDropped,
                                           const std::string& strLogName, const std::string& strPath) {
    const size_t nLost = saved.nFailed + nDropped;
    const char* pszCause = CauseText(saved.cause);
    std::string strText = "Fehler beim Speichern in die Datei\n" + strLogName + "\n\n";
    if (saved.nWritten > 0) {
        strText += "Die Datensätze, die nicht gespeichert werden konnten (" + std::to_string(saved.nWritten) +
                   "), stehen jetzt in\n" + strPath;
        std::fprintf(stderr, "skarn: %zu records that could not be written to the log file %s are in %s\n",
                     saved.nWritten, strLogName.c_str(), strPath.c_str());
    }
    if (nLost > 0) {
        if (saved.nWritten > 0)
            strText += "\n\n";
        strText += "Verlorene Datensätze: " + std::to_string(nLost) + ".";
        if (saved.nFailed > 0)
            strText += "\nAuch in die Datei\n" + strPath + "\nkann nicht gespeichert werden" +
                       (pszCause ? std::string(": ") + pszCause + "." : std::string("."));
        std::fprintf(
            stderr, "skarn: %zu records that could not be written to the log file %s are lost%s%s%s%s\n",
            nLost, strLogName.c_str(), saved.nFailed > 0 ? "; " : "",
            saved.nFailed > 0 ? strPath.c_str() : "", saved.nFailed > 0 ? " cannot be written either: " : "",
            saved.nFailed > 0 && pszCause ? pszCause : "");
    }
    std::fflush(stderr);
    return strText;
}

void CSkarnSerial::SwitchMenu(bool bConnected) {
    m_pOwner->EnableMenuItem(ID_ACTION_DISCONNECT, bConnected);
    m_pOwner->EnableMenuItem(ID_ACTION_CONNECT, !bConnected);
    m_pOwner->EnableMenuItem(ID_SETTINGS, !bConnected);
    m_pOwner->DrawMenuBar();
}

std::string CSkarnSerial::FileErrorText(const CFileException& e) {
    if (!CauseText(e.m_cause))
        return {};
    // The file as it was opened (a full path), else the name the settings hold.
    if (!e.m_strFileName.empty())
        return FileErrorText(e, e.m_strFileName);
    CRegSkarn reg;
    std::string strToFilename;
    reg.GetToFilename(strToFilename);
    return FileErrorText(e, strToFilename);
}

std::string CSkarnSerial::FileErrorText(const CFileException& e, const std::string& strToFilename) {
    const char* pszCause = CauseText(e.m_cause);
    if (!pszCause)
        return {};
    return "Fehler beim Speichern in die Datei\n" + strToFilename + "\n\n" + pszCause + ".";
}

void CSkarnSerial::TakeRecord(std::string& strRead, std::string& strData, std::string strTermChar) {
    const size_t nPos = strRead.find(strTermChar);
    if (nPos == std::string::npos) {
        strData.clear();
        return;
    }
    strData.assign(strRead, 0, nPos);
    strRead.erase(0, nPos + strTermChar.size());
}

void CSkarnSerial::AppendRead(std::string& strRead, const char* szBlock, size_t nRead) {
    const char* pEnd = szBlock + nRead;
    for (const char* p = szBlock; p < pEnd;) {
        const char* pNul = static_cast<const char*>(std::memchr(p, 0, static_cast<size_t>(pEnd - p)));
        const char* pStop = pNul ? pNul : pEnd;
        strRead.append(p, static_cast<size_t>(pStop - p));
        p = pStop + (pNul ? 1 : 0);
    }
    if (strRead.size() > kMaxReceiveBuffer)
        strRead.erase(0, strRead.size() - kMaxReceiveBuffer);
}

uint32_t CSkarnSerial::ReadAvailable(char* szBlock, uint32_t dwLimit) {
    uint32_t dwErrorFlags = 0, cbInQue = 0;
    m_hComm->ClearError(dwErrorFlags, cbInQue);
    const uint32_t dwCount = std::min(cbInQue, dwLimit);
    if (dwCount == 0)
        return 0;
    uint32_t dwRead = 0;
    if (m_hComm->Read(szBlock, dwCount, dwRead))
        return dwRead;
    m_hComm->ClearError(dwErrorFlags, cbInQue);
    if (dwErrorFlags)
        m_pOwner->MessageBox("ERROR I/O OTHER", "", CSkarnOwner::kIconNone);
    return 0;
}

std::unique_ptr<CRecordStep> CSkarnSerial::MakeRecordStep(const CReceptionSettings& settings) {
    if (m_fnRecordStep)
        return m_fnRecordStep(settings);
    if (!settings.strToFile.empty() && m_LogFile.IsOpen()) {
        // A write that fails is told once per connection, by the window's thread: reception goes on.
        m_pLogWriter = std::make_unique<CLogWriter>(
            m_LogFile, m_KeptRecords,
            [this, strName = m_LogFile.GetFilePath()](const CFileException& e) {
                m_pOwner->Notice(FileErrorText(e, strName) + kLogKeptText, kCaption,
                                 CSkarnOwner::kIconWarning);
            },
            m_bLogSync);
    }
    CKeyboard* pKeyboard = settings.dwToWindow ? m_pKeyboard.get() : nullptr;
    CSkarnOwner* pDisplay = settings.dwToThis ? m_pOwner : nullptr;
    // A control character, which is never typed, is told once per connection; the characters the
    // keyboard cannot type after each record that left out one not named before, all of them named.
    // The window's thread tells them, in a notice that does not take the focus.
    auto fnSkipped = [this, bToldControl = false,
                      strMissing = std::u32string()](const std::u32string& strSkipped) mutable {
        bool bNew = false;
        for (char32_t cp : strSkipped) {
            if (IsControlCharacter(cp)) {
                if (!std::exchange(bToldControl, true))
                    m_pOwner->Notice(SkippedCharacterText(m_pOwner->LoadString(IDS_KEYS_CONTROL_SKIPPED), cp),
                                     kCaption, CSkarnOwner::kIconWarning);
            } else if (strMissing.find(cp) == std::u32string::npos) {
                strMissing += cp;
                bNew = true;
            }
        }
        if (bNew) {
            m_pOwner->Notice(SkippedCharactersText(m_pOwner->LoadString(IDS_KEYS_SKIPPED),
                                                   m_pOwner->LoadString(IDS_KEYS_SKIPPED_SEVERAL),
                                                   m_pOwner->LoadString(IDS_KEYS_SKIPPED_MORE), strMissing),
                             kCaption, CSkarnOwner::kIconWarning);
        }
    };
    // Typing ends at the next key once a disconnect has begun; the records go on to the other outputs.
    return std::make_unique<CRecordPipeline>(
        settings,
        CRecordDelivery(settings, m_pLogWriter.get(), pKeyboard, pDisplay, fnSkipped, &m_bConnected));
}

void CSkarnSerial::SetLost(bool bLost) {
    m_bLost = bLost;
    m_pOwner->ReaderStateChanged(bLost);
}

void CSkarnSerial::ReceiveThread(std::future<void> logReady) {
    CRegSkarn& reg = m_pOwner->GetReg();
    CReceptionSettings settings;
    settings.ReadOutputs(reg);
    if (!m_hComm->SetMask(kEvRxChar | kEvReaderLost | kEvReaderBack))
        return;  // an early end: Disconnect's join still returns
    settings.ReadRecordRules(reg);
    logReady.wait();  // delivery may write to the log file only once Connect has opened it

    std::unique_ptr<CRecordStep> pStep = MakeRecordStep(settings);
    char szBlock[kReadLimit + 2];
    std::string strRead;
    while (m_bConnected) {
        uint32_t dwEvtMask = 0;
        m_hComm->WaitEvent(dwEvtMask);
        if (dwEvtMask & kEvReaderLost) {
            strRead.clear();  // the record the hang-up cut is never joined to the next one
            SetLost(true);
            continue;
        }
        if (dwEvtMask & kEvReaderBack) {
            SetLost(false);
            continue;
        }
        if (!(dwEvtMask & kEvRxChar))
            continue;
        const uint32_t nRead = ReadAvailable(szBlock, kReadLimit);
        szBlock[nRead] = 0;
        // The records of one read are all handled, whether or not a disconnect has begun meanwhile.
        FrameRead(strRead, szBlock, nRead, settings.strTermChar,
                  [&](const std::string& strData) { pStep->Handle(strData); });
    }
}
