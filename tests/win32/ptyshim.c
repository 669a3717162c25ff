/* A test-only LD_PRELOAD library for running Wine's serial driver on a pseudo-terminal.
 *
 * Wine asks a serial device for its modem lines (TIOCMGET) before and while it waits for events
 * (WaitCommEvent), and sets DTR and RTS through TIOCMSET, TIOCMBIS and TIOCMBIC. A pseudo-terminal has
 * no modem lines: the kernel refuses these requests (ENOTTY, or EINVAL on older kernels), and Wine
 * then fails every wait at once. This library answers them itself, for pseudo-terminal slaves only
 * and only when the kernel refused them as not a modem: as a line with CTS, DSR and CD up and DTR and
 * RTS as last set. Any other failure, notably EIO once the other end has gone, reaches Wine as it is,
 * so a hang-up still looks like an unplugged adapter. Every other request goes to the kernel.
 *
 * Preload it into the Windows test program (not into the wineserver):
 *     LD_PRELOAD=.../libskarn_test_ptyshim.so wine test.exe
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#define PTY_SLAVE_MAJOR_FIRST 136 /* Unix98 pseudo-terminal slaves take majors 136 to 143 */
#define PTY_SLAVE_MAJOR_LAST 143
#define MAX_TRACKED_FD 4096
#define OUTPUT_LINES (TIOCM_DTR | TIOCM_RTS)
#define INPUT_LINES (TIOCM_CTS | TIOCM_DSR | TIOCM_CD)
#define LINES_SET 0x40000000 /* marks an entry as set, so that "both low" is not "never set" */

typedef int (*ioctl_function)(int, unsigned long, ...);

static int output_lines[MAX_TRACKED_FD]; /* DTR and RTS per descriptor, as the program set them */

static int is_pty_slave(int fd) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return 0;
    return major(st.st_rdev) >= PTY_SLAVE_MAJOR_FIRST && major(st.st_rdev) <= PTY_SLAVE_MAJOR_LAST;
}

static int outputs_of(int fd) {
    const int lines = __atomic_load_n(&output_lines[fd], __ATOMIC_RELAXED);
    return (lines & LINES_SET) ? (lines & OUTPUT_LINES) : OUTPUT_LINES; /* up until set otherwise */
}

static void set_outputs(int fd, int lines) {
    __atomic_store_n(&output_lines[fd], (lines & OUTPUT_LINES) | LINES_SET, __ATOMIC_RELAXED);
}

int ioctl(int fd, unsigned long request, ...) {
    static ioctl_function real_ioctl;
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    if (!real_ioctl)
        real_ioctl = (ioctl_function)dlsym(RTLD_NEXT, "ioctl");

    const int saved_errno = errno;
    const int result = real_ioctl(fd, request, argument);
    const int is_modem_request =
        request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
    if (result == 0 || !is_modem_request || fd < 0 || fd >= MAX_TRACKED_FD)
        return result;
    if ((errno != ENOTTY && errno != EINVAL) || !is_pty_slave(fd))
        return result;

    int* bits = argument;
    switch (request) {
        case TIOCMGET:
            *bits = outputs_of(fd) | INPUT_LINES;
            break;
        case TIOCMSET:
            set_outputs(fd, *bits);
            break;
        case TIOCMBIS:
            set_outputs(fd, outputs_of(fd) | *bits);
            break;
        case TIOCMBIC:
            set_outputs(fd, outputs_of(fd) & ~*bits);
            break;
    }
    errno = saved_errno;
    return 0;
}
