#include "platform/core/output_file.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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

namespace {

bool Refuse(int error, std::string* why) {
    *why = std::strerror(error);
    errno = error;
    return false;
}

} // namespace

bool CheckOutput(const char* path, int flags, int* fd, std::string* why) {
    *fd = -1;
    struct stat st {};
    if (::stat(path, &st) == 0) {
        // A file is not even opened (a watcher would see it written); a FIFO
        // must be, to find its reader, and is held open from then on.
        if (S_ISREG(st.st_mode))
            return ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0 || Refuse(errno, why);
        *fd = OpenOutput(path, flags & ~(O_CREAT | O_TRUNC | O_EXCL), why);
        return *fd >= 0;
    }
    if (errno != ENOENT) return Refuse(errno, why);
    // A name not yet taken: the folder decides, as open(2) with O_CREAT would;
    // through a link that leads nowhere, the folder of where it leads.
    std::string name = path;
    for (int links = 0; ::lstat(name.c_str(), &st) == 0 && S_ISLNK(st.st_mode); ++links) {
        char target[PATH_MAX];
        ssize_t n = ::readlink(name.c_str(), target, sizeof target - 1);
        if (links >= 40) return Refuse(ELOOP, why);
        if (n < 0) return Refuse(errno, why);
        target[n] = '\0';
        const std::size_t slash = name.rfind('/');
        name = target[0] == '/' || slash == std::string::npos ? std::string(target)
                                                              : name.substr(0, slash + 1) + target;
    }
    if (name.empty()) return Refuse(ENOENT, why);
    if (name.back() == '/') return Refuse(EISDIR, why);
    const std::size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : name.substr(0, slash);
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    if (::stat(folder.c_str(), &st) != 0) return Refuse(errno, why);
    if (!S_ISDIR(st.st_mode)) return Refuse(ENOTDIR, why);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return Refuse(errno, why);
    long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (last.size() > std::size_t(longest > 0 ? longest : NAME_MAX) || name.size() >= PATH_MAX)
        return Refuse(ENAMETOOLONG, why);
    return true;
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
