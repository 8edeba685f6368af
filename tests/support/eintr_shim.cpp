// A shim for LD_PRELOAD: the first tcsetattr with TCSAFLUSH (how the
// program gives the terminal back) is broken off by a signal, as a drain
// on a slow line can be. The program must make the call again.
#include <dlfcn.h>
#include <termios.h>

#include <cerrno>

extern "C" int tcsetattr(int fd, int actions, const struct termios* settings) {
    static bool broken_off = false;
    using call = int (*)(int, int, const struct termios*);
    auto real = reinterpret_cast<call>(dlsym(RTLD_NEXT, "tcsetattr"));
    if (actions == TCSAFLUSH && !broken_off) {
        broken_off = true;
        errno = EINTR;
        return -1;
    }
    return real(fd, actions, settings);
}
