/* What the pty shim promises, on a real pseudo-terminal of this machine (a Linux program):
 *     LD_PRELOAD=.../libskarn_test_ptyshim.so ptyshim_test      every check holds
 *     ptyshim_test --without                                    the kernel refuses the modem requests
 * Prints one line per check and "N passed, N failed"; the exit status is 0 when all passed.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

static int passed, failed;

static void check(const char* what, int ok) {
    printf("%s  %s\n", ok ? "PASS" : "FAIL", what);
    ok ? ++passed : ++failed;
}

static int finish(void) {
    printf("%d passed, %d failed\n", passed, failed);
    return failed != 0;
}

int main(int argc, char** argv) {
    const int with_shim = !(argc > 1 && strcmp(argv[1], "--without") == 0);
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return perror("posix_openpt"), 2;
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0)
        return perror("open"), 2;

    struct termios raw;
    tcgetattr(slave, &raw);
    cfmakeraw(&raw); /* as Wine sets a serial line: bytes count at once, not lines */
    tcsetattr(slave, TCSANOW, &raw);

    int bits = 0;
    int result = ioctl(slave, TIOCMGET, &bits);
    if (!with_shim) {
        check("the kernel refuses TIOCMGET on a pty", result == -1 && (errno == ENOTTY || errno == EINVAL));
        return finish();
    }
    const int inputs = TIOCM_CTS | TIOCM_DSR | TIOCM_CD;
    check("TIOCMGET on a pty: CTS, DSR and CD up", result == 0 && (bits & inputs) == inputs);

    const struct {
        const char* what;
        unsigned long request;
        int argument;
        int dtr_rts_after;
    } steps[] = {
        {"TIOCMSET 0 drops DTR and RTS", TIOCMSET, 0, 0},
        {"TIOCMBIS raises DTR", TIOCMBIS, TIOCM_DTR, TIOCM_DTR},
        {"TIOCMBIS raises RTS beside it", TIOCMBIS, TIOCM_RTS, TIOCM_DTR | TIOCM_RTS},
        {"TIOCMBIC drops DTR alone", TIOCMBIC, TIOCM_DTR, TIOCM_RTS},
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        int argument = steps[i].argument;
        const int set = ioctl(slave, steps[i].request, &argument);
        const int get = ioctl(slave, TIOCMGET, &bits);
        check(steps[i].what,
              set == 0 && get == 0 && (bits & (TIOCM_DTR | TIOCM_RTS)) == steps[i].dtr_rts_after);
    }

    const int null_fd = open("/dev/null", O_RDWR);
    errno = 0;
    check("a device that is no terminal keeps its ENOTTY",
          ioctl(null_fd, TIOCMGET, &bits) == -1 && errno == ENOTTY);

    int waiting = -1;
    if (write(master, "abc", 3) == 3)
        usleep(50000);
    check("other requests reach the kernel (FIONREAD counts 3 bytes)",
          ioctl(slave, FIONREAD, &waiting) == 0 && waiting == 3);

    close(master); /* the other end goes away */
    errno = 0;
    check("after a hang-up TIOCMGET fails with EIO, as an unplugged adapter does",
          ioctl(slave, TIOCMGET, &bits) == -1 && errno == EIO);
    return finish();
}
