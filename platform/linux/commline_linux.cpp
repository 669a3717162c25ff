#include "platform/linux/commline_linux.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>

namespace {

bool GetTermios(int fd, termios2& tio) {
    return ::ioctl(fd, TCGETS2, &tio) == 0;
}

tcflag_t SizeFlag(uint8_t byteSize) {
    switch (byteSize) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

bool IsPseudoTerminal(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const unsigned nMajor = major(st.st_rdev);
    return nMajor >= 136 && nMajor <= 143;  // the majors of pseudo-terminal slaves
}

}  // namespace

bool ReadCommLine(int fd, CommState& state) {
    termios2 tio{};
    if (!GetTermios(fd, tio))
        return false;
    state.BaudRate = tio.c_ospeed;
    switch (tio.c_cflag & CSIZE) {
        case CS5:
            state.ByteSize = 5;
            break;
        case CS6:
            state.ByteSize = 6;
            break;
        case CS7:
            state.ByteSize = 7;
            break;
        default:
            state.ByteSize = 8;
            break;
    }
    if (!(tio.c_cflag & PARENB)) {
        state.Parity = 0;
    } else if (tio.c_cflag & CMSPAR) {
        state.Parity = (tio.c_cflag & PARODD) ? 3 : 4;
    } else {
        state.Parity = (tio.c_cflag & PARODD) ? 1 : 2;
    }
    state.StopBits = (tio.c_cflag & CSTOPB) ? 2 : 0;
    state.fParity = (tio.c_cflag & PARENB) != 0;
    state.fOutxCtsFlow = (tio.c_cflag & CRTSCTS) != 0;
    state.fRtsControl = state.fOutxCtsFlow ? kLineControlHandshake : kLineControlEnable;
    state.fOutX = (tio.c_iflag & IXON) != 0;
    state.fInX = (tio.c_iflag & IXOFF) != 0;
    state.XonChar = static_cast<char>(tio.c_cc[VSTART]);
    state.XoffChar = static_cast<char>(tio.c_cc[VSTOP]);
    return true;
}

bool MakeLineTermios(termios2& tio, const CommState& state) {
    if (state.BaudRate == 0 || state.ByteSize < 5 || state.ByteSize > 8 || state.Parity > 4)
        return false;
    // One and a half stop bits have no termios form.
    if (state.StopBits != 0 && state.StopBits != 2)
        return false;

    // Raw input. Parity is not checked by the line discipline (no INPCK): a character with a parity
    // error arrives as received, and the error shows in the line's counters.
    tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY |
                     INPCK | IGNPAR | IUCLC | IMAXBEL);
    tio.c_oflag &= ~OPOST;
    tio.c_lflag &= ~(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD | CIBAUD);
    tio.c_cflag |= CREAD | CLOCAL | HUPCL | BOTHER | SizeFlag(state.ByteSize);
    tio.c_ispeed = tio.c_ospeed = state.BaudRate;
    switch (state.Parity) {
        case 1:
            tio.c_cflag |= PARENB | PARODD;
            break;
        case 2:
            tio.c_cflag |= PARENB;
            break;
        case 3:
            tio.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case 4:
            tio.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            break;
    }
    if (state.StopBits == 2)
        tio.c_cflag |= CSTOPB;
    if (state.fOutxCtsFlow || state.fRtsControl == kLineControlHandshake)
        tio.c_cflag |= CRTSCTS;
    if (state.fOutX)
        tio.c_iflag |= IXON;
    if (state.fInX)
        tio.c_iflag |= IXOFF;
    tio.c_cc[VSTART] = static_cast<cc_t>(state.XonChar);
    tio.c_cc[VSTOP] = static_cast<cc_t>(state.XoffChar);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    return true;
}

bool WriteCommLine(int fd, const CommState& state) {
    termios2 tio{};
    if (!GetTermios(fd, tio) || !MakeLineTermios(tio, state))
        return false;
    if (::ioctl(fd, TCSETS2, &tio) != 0)
        return false;

    // The kernel takes what it can and silently keeps the rest: read the line back and fail, as the
    // settings would on a port that cannot take them, when the device did not take them all.
    termios2 now{};
    if (!GetTermios(fd, now))
        return false;
    // A pseudo-terminal has no line: it always reports 8 data bits without parity.
    const tcflag_t kChecked =
        (IsPseudoTerminal(fd) ? 0 : CSIZE | PARENB) | PARODD | CMSPAR | CSTOPB | CRTSCTS;
    if ((now.c_cflag & kChecked) != (tio.c_cflag & kChecked))
        return false;
    const long nOff = std::labs(static_cast<long>(now.c_ospeed) - static_cast<long>(state.BaudRate));
    return nOff * 100 <= static_cast<long>(state.BaudRate) * 3;  // a UART divides its clock: within 3 %
}

bool FlushCommLine(int fd) {
    return ::ioctl(fd, TCFLSH, TCIOFLUSH) == 0;
}
