// Files the platform writes for the user (a trace, a capture, a screenshot),
// opened so that nothing outside can make the program hang or write where it
// did not mean to.
#pragma once

#include <functional>
#include <string>

namespace qm70::core {

// Opens `path` for writing: open(2) with O_WRONLY | O_CLOEXEC | `flags`
// (O_CREAT, O_APPEND...; mode 0666 before the umask). A FIFO is never waited
// for: one with no reader is refused at once, one with a reader is written as
// the program goes, its writes blocking while the reader catches up. The
// descriptor, or -1 with the reason in `why` (errno's text, or what a FIFO
// with no reader means), errno kept.
int OpenOutput(const char* path, int flags, std::string* why);

// Whether the program may write `path` later, found without changing or
// opening anything that could be told: a regular file that exists is checked
// as writable by this process; a name not yet taken, against its folder
// (there, a folder, searchable and writable by this process, the name not too
// long); `fd` is -1 for both, and the caller opens the file when it needs it.
// Anything else that exists (a FIFO, whose reader must be there now, a
// device) is opened as OpenOutput opens it, without O_CREAT or O_TRUNC, and
// its descriptor goes to `fd`. False, with the reason in `why`, errno kept,
// when the file would be refused.
bool CheckOutput(const char* path, int flags, int* fd, std::string* why);

// Creates the first name(n), n = first..last, that does not exist, as a new
// file (O_CREAT | O_EXCL | O_NOFOLLOW: never an existing file, never through
// a link) for writing. The descriptor with its n in `number`, or -1 with
// errno set and its text in `why` (EEXIST: every name is taken; otherwise
// `number` says which name failed).
int CreateNumbered(const std::function<std::string(unsigned)>& name, unsigned first, unsigned last,
                   unsigned* number, std::string* why);

} // namespace qm70::core
