#pragma once
// The serial acquisition engine. The main window owns one for its whole life.
//
// Connect opens the configured port exclusively for reading, configures it from the settings, starts
// the reception thread, raises DTR, switches the main menu to the connected state and opens the log
// file. Disconnect stops the thread, drops DTR, closes the port, switches the menu back and closes the
// log file. Between the two, the reception thread waits for received characters, reads what is
// waiting (at most 1000 bytes at a time), appends it to its receive buffer and cuts records off the
// buffer's front at the terminator, handing each to the record step.
//
// A reader that is unplugged while connected leaves the connection up, "lost": what was read before
// the hang-up has been handled, the record it cut is dropped, and the owner is told. The port follows
// the device and reopens it when it is there again; reception then goes on by itself with the same
// settings, and the owner is told again. Disconnect works the same in both states.
//
// Threads: the window's thread runs everything here but ReceiveThread. The thread reads its settings
// once, at its start, through the owner's store; it starts after the log file is open. Disconnect
// clears m_bConnected, wakes the thread's wait by clearing the port's event mask and joins the thread,
// which never waits for the window's thread, so neither can wait on the other.

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "engine/logwriter.h"
#include "engine/receptionsettings.h"
#include "engine/recordstep.h"
#include "platform/commport.h"
#include "platform/keyboard.h"
#include "platform/stdiofile.h"

class CRegSkarn;
class CSkarnOwner;

class CSkarnSerial {
public:
    // The receive buffer keeps at most this many bytes; a line that never sends its terminator loses
    // its oldest bytes instead of exhausting memory.
    static constexpr size_t kMaxReceiveBuffer = 64 * 1024;
    static constexpr uint32_t kReadLimit = 1000;

    CSkarnSerial();
    virtual ~CSkarnSerial();
    CSkarnSerial(const CSkarnSerial&) = delete;
    CSkarnSerial& operator=(const CSkarnSerial&) = delete;

    // Keeps the owner. False (and the owner not kept) without one; Connect is then refused.
    bool Init(CSkarnOwner* pOwner);
    bool Connect();
    bool ConfigurePort();
    // Always true.
    bool Disconnect();
    // The warning shown when the log file cannot be opened, naming the file by the full path the open
    // tried (the stored name when the exception has none); empty for a cause it does not know.
    std::string FileErrorText(const CFileException& e);
    // The same warning for a log file that cannot be written, with the full path the thread writes to.
    static std::string FileErrorText(const CFileException& e, const std::string& strToFilename);
    // The close path when the window has gone (the display server died): stops reception, drops DTR,
    // closes the port, writes out the log file and saves what it could not take, without touching any
    // window.
    void EndWithoutWindow();
    // The program is ending: the records the log file could not take (they are kept across connections)
    // are appended to SkarnLog-<date>.txt in the user's state folder, and stderr gets one line saying
    // where, or how many were lost. Returns the same for a box on the window; empty when nothing was kept.
    std::string SaveKeptRecords();
    // What SaveKeptRecords says: the box's text, and the line it prints on stderr.
    static std::string TellSavedRecords(const CKeptRecords::Saved& saved, size_t nDropped,
                                        const std::string& strLogName, const std::string& strPath);
    // The log file's data sync, on unless switched off here (the benchmark measures without it).
    void SetLogSync(bool bSync) { m_bLogSync = bSync; }

    bool IsConnected() const { return m_bConnected; }
    // Connected, and the reader has gone: the thread waits for it to come back.
    bool IsLost() const { return m_bLost; }
    // The device path the connected port was opened as (a link stays a link).
    const std::string& DevicePath() const { return m_strDevicePath; }
    // Why the last Connect that returned false could not open or configure the port.
    const CommOpenError& GetOpenError() const { return m_OpenError; }
    // Replaces what the reception thread does with each framed record (acceptance, rewriting and
    // delivery to the outputs) from the next connect on.
    void SetRecordStep(RecordStepFactory fnRecordStep) { m_fnRecordStep = std::move(fnRecordStep); }

    // Cuts the first record off the front of the buffer: the text before the first terminator, which
    // is dropped. Without a terminator in the buffer the record is empty and the buffer unchanged.
    static void TakeRecord(std::string& strRead, std::string& strData, std::string strTermChar);
    // Appends one read to the receive buffer. A NUL byte is dropped alone: the records around it
    // survive (records are texts without NUL bytes).
    static void AppendRead(std::string& strRead, const char* szBlock, size_t nRead);
    // The framing of one read: appends it, then hands every complete record to handle, in order. An
    // empty record (two terminators in a row) is consumed and skipped; the records after it in the
    // same read are handled at once, not when the next data comes. An empty terminator frames nothing.
    template <typename Handle>
    static void FrameRead(std::string& strRead, const char* szBlock, size_t nRead,
                          const std::string& strTermChar, Handle&& handle);

    // Reads what the port has waiting, at most dwLimit bytes, into szBlock; the number of bytes read.
    uint32_t ReadAvailable(char* szBlock, uint32_t dwLimit);

    CStdioFile m_LogFile;  // open between Connect and Disconnect when ToFile is set

private:
    void ReceiveThread(std::future<void> logReady);
    void OpenLogFile(CRegSkarn& reg);
    void SwitchMenu(bool bConnected);
    void TellKeyboardRoute(CKeyboard::Failure failure);
    void StopReception();
    void SetLost(bool bLost);
    std::unique_ptr<CRecordStep> MakeRecordStep(const CReceptionSettings& settings);

    CFileException m_FileError;
    CommOpenError m_OpenError;
    std::atomic<bool> m_bConnected{false};
    std::atomic<bool> m_bLost{false};
    std::string m_strDevicePath;
    std::thread m_hThread;
    std::promise<void> m_LogReady;  // released by Connect once the log file is open (or has failed)
    std::unique_ptr<CCommPort> m_hComm;
    CSkarnOwner* m_pOwner = nullptr;
    std::unique_ptr<CKeyboard> m_pKeyboard;    // open while connected with keystrokes on
    std::unique_ptr<CLogWriter> m_pLogWriter;  // the reception thread's, while the log file is open
    CKeptRecords m_KeptRecords;  // what the log file could not take, for the next connection or the end
    bool m_bLogSync = true;
    unsigned m_nKeyboardNotice = 0;  // what the user was told last about keystrokes
    RecordStepFactory m_fnRecordStep;
};

template <typename Handle>
void CSkarnSerial::FrameRead(std::string& strRead, const char* szBlock, size_t nRead,
                             const std::string& strTermChar, Handle&& handle) {
    AppendRead(strRead, szBlock, nRead);
    if (strTermChar.empty())
        return;
    std::string strData;
    while (strRead.find(strTermChar) != std::string::npos) {
        TakeRecord(strRead, strData, strTermChar);
        if (!strData.empty())
            handle(strData);
    }
}
