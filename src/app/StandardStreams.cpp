#include "StandardStreams.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

// It runs before the sanitizers have set themselves up: nothing in it may be
// watched by them.
__attribute__((no_sanitize("address", "undefined"))) void OpenClosedStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number: this one, as the lower ones are open by
        // now. Inherited by the programs it starts, as a standard stream is.
        const int opened = ::open("/dev/null", O_RDWR);
        if (opened < 0)
            return;
        if (opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}
