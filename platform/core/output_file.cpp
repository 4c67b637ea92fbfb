#include "platform/core/output_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qm70::core {

int OpenOutput(const char* path, int flags, std::string* why) {
    // Without O_NONBLOCK, opening a FIFO waits for a reader, for ever if none
    // comes; with it, the open fails at once (ENXIO) when there is none.
    int fd = ::open(path, O_WRONLY | O_CLOEXEC | O_NONBLOCK | flags, 0666);
    if (fd < 0) {
        int error = errno;
        *why = error == ENXIO ? "a pipe with no reader (start the reader first)"
                              : std::strerror(error);
        errno = error;
        return -1;
    }
    // Writes wait for a slow reader rather than fail half done.
    int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
        int error = errno;
        *why = std::strerror(error);
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int CreateNumbered(const std::function<std::string(unsigned)>& name, unsigned first, unsigned last,
                   unsigned* number, std::string* why) {
    for (unsigned n = first; n <= last; ++n) {
        int fd =
            ::open(name(n).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        int error = errno;
        if (fd < 0 && error == EEXIST) continue;
        *number = n;
        if (fd < 0) *why = std::strerror(error);
        errno = error;
        return fd;
    }
    *why = std::strerror(EEXIST);
    errno = EEXIST;
    return -1;
}

} // namespace qm70::core
