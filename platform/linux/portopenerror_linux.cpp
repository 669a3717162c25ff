/*
 * Turns a failed opening of a serial port into one message for the user, in German or English: the
 * device's name, a colon and the cause. Known causes have fixed texts in both languages; the
 * remaining one takes the system's own words for the error number. A port held by a known process
 * also gets that process's number.
 */
#include "platform/portopenerror.h"

#include <cstring>

namespace {

LocalText CauseText(CommOpenError::Cause cause) {
    switch (cause) {
        case CommOpenError::kNoDevice:
            return {"no serial device is assigned to this port or detected for it.",
                    "Dieser Schnittstelle ist kein serielles Gerät zugeordnet, und keines wurde gefunden."};
        case CommOpenError::kMissing:
            return {"the device is not there. Is the reader plugged in?",
                    "Das Gerät ist nicht vorhanden. Ist das Lesegerät angesteckt?"};
        case CommOpenError::kDenied:
            return {
                "permission denied. Add your user to the group dialout:\n"
                "    sudo adduser $USER dialout\n"
                "then log out and in again.",
                "Zugriff verweigert. Nehmen Sie Ihren Benutzer in die Gruppe dialout auf:\n"
                "    sudo adduser $USER dialout\n"
                "und melden Sie sich danach neu an."};
        case CommOpenError::kHeld:
            return {"the port is in use by another program.",
                    "Die Schnittstelle wird von einem anderen Programm verwendet."};
        case CommOpenError::kNotSerial:
            return {"this is not a serial device.", "Das ist kein serielles Gerät."};
        case CommOpenError::kSettings:
            return {"the device does not take the line settings (speed, data bits, parity, stop bits).",
                    "Das Gerät nimmt die Leitungseinstellungen nicht an (Geschwindigkeit, Datenbits, "
                    "Parität, Stoppbits)."};
        // Causes without a fixed text give an empty one; the caller handles kNone and kOther
        // before it asks.
        default:
            return {};
    }
}

}  // namespace

std::string PortOpenErrorText(const CommOpenError& error, Language language) {
    if (error.cause == CommOpenError::kNone)
        return {};
    std::string strText = error.strDevice + ": ";
    if (error.cause == CommOpenError::kOther) {
        strText += std::strerror(error.nErrno);
        strText += '.';
    } else if (error.cause == CommOpenError::kHeld && error.nHolder > 0) {
        // With holder 1234 the English text ends "in use by another program (process 1234)." The
        // removal below takes exactly one character, so the kHeld text must end in a full stop in
        // both languages.
        std::string strCause = CauseText(error.cause).Get(language);
        strCause.pop_back();  // the full stop goes after the process
        strText += strCause + (language == Language::German ? " (Prozess " : " (process ") +
                   std::to_string(error.nHolder) + ").";
    } else {
        strText += CauseText(error.cause).Get(language);
    }
    return strText;
}
