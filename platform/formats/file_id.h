// A file's identity: the device and inode it lives on, the same whichever
// name, link or path reaches it.
#pragma once

#include <compare>
#include <cstdint>
#include <sys/stat.h>

namespace qm70::formats {

struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend auto operator<=>(const FileId&, const FileId&) = default;
};

inline FileId IdOf(const struct stat& st) {
    return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

} // namespace qm70::formats
