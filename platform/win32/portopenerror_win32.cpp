// The second line of the box "Unable to open serial port." on Windows: which port, and what stood in
// the way, in the user's language; for any other cause the system's own message.

#include "resources/winapi_win32.h"

#include "platform/portopenerror.h"
#include "resources/widetext_win32.h"

namespace {

LocalText CauseText(CommOpenError::Cause cause) {
    switch (cause) {
        case CommOpenError::kNoDevice:
        case CommOpenError::kMissing:
            return {"the port is not there. Is the reader plugged in?",
                    "Die Schnittstelle ist nicht vorhanden. Ist das Lesegerät angesteckt?"};
        case CommOpenError::kDenied:
        case CommOpenError::kHeld:
            return {"the port is in use by another program.",
                    "Die Schnittstelle wird von einem anderen Programm verwendet."};
        case CommOpenError::kNotSerial:
            return {"this is not a serial port.", "Das ist keine serielle Schnittstelle."};
        case CommOpenError::kSettings:
            return {"the port does not take the line settings (speed, data bits, parity, stop bits).",
                    "Die Schnittstelle nimmt die Leitungseinstellungen nicht an (Geschwindigkeit, Datenbits, "
                    "Parität, Stoppbits)."};
        default:
            return {};
    }
}

// The system's message for a Win32 error code, in the user's language, without its line end.
std::string SystemMessage(DWORD dwError) {
    wchar_t szMessage[512] = L"";
    const DWORD nLength = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                           nullptr, dwError, 0, szMessage, 512, nullptr);
    std::wstring str(szMessage, nLength);
    while (!str.empty() && (str.back() == L'\n' || str.back() == L'\r' || str.back() == L' '))
        str.pop_back();
    if (str.empty())
        return "error " + std::to_string(dwError) + ".";
    return NarrowToUtf8(str);
}

}  // namespace

std::string PortOpenErrorText(const CommOpenError& error, Language language) {
    if (error.cause == CommOpenError::kNone)
        return {};
    if (error.cause == CommOpenError::kOther)
        return error.strDevice + ": " + SystemMessage(static_cast<DWORD>(error.nErrno));
    return error.strDevice + ": " + CauseText(error.cause).Get(language);
}
