/*
 * Gives up root ids, supplementary groups and capabilities. DropPrivileges changes the ids,
 * empties the capability sets, reads both back to confirm, and last bars regaining privileges
 * through exec. It stops at the first failure it detects, so after a false return some privileges
 * may already be gone.
 */
#include "platform/ioport/privileges.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace qm70::ioport {
namespace {

constexpr unsigned kNobody = 65534;

// A decimal id from the environment; `fallback` when unset or not a number.
unsigned IdFrom(const char* name, unsigned fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    unsigned long id = std::strtoul(text, &end, 10);
    // Zero is refused so that the environment cannot choose root, and 0xFFFFFFFF because setresuid
    // and setresgid take it as "leave unchanged". "1000" gives 1000; "12x" gives the fallback.
    return *end || id == 0 || id > 0xFFFFFFFEul ? fallback : unsigned(id);
}

bool Fail(const char* what, std::string* error) {
    *error = std::string("cannot give up the privileges that opened the ports (") + what + ": " +
             std::strerror(errno) + ")";
    return false;
}

bool NoCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 splits the 64-bit capability sets over two 32-bit elements, so the kernel fills
    // both.
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    for (const auto& d : data)
        if (d.effective || d.permitted || d.inheritable) return false;
    return true;
}

} // namespace

bool DropPrivileges(std::string* error) {
    uid_t ruid, euid, suid;
    gid_t rgid, egid, sgid;
    getresuid(&ruid, &euid, &suid);
    getresgid(&rgid, &egid, &sgid);
    bool root = ruid == 0 || euid == 0 || suid == 0;
    if (root) {
        uid_t uid = ruid != 0 ? ruid : IdFrom("SUDO_UID", kNobody);
        gid_t gid = ruid != 0 ? rgid : IdFrom("SUDO_GID", kNobody);
        // Groups go before the user id: once setresuid has left root, the process may no longer
        // change them freely.
        if (setgroups(0, nullptr) != 0) return Fail("setgroups", error);
        if (setresgid(gid, gid, gid) != 0) return Fail("setresgid", error);
        if (setresuid(uid, uid, uid) != 0) return Fail("setresuid", error);
    } else if (rgid != egid || rgid != sgid) {
        if (setresgid(rgid, rgid, rgid) != 0) return Fail("setresgid", error);
    }
    // Capabilities given to the program file stay after the ids change.
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2] = {};
    if (syscall(SYS_capset, &header, none) != 0) return Fail("capset", error);
    getresuid(&ruid, &euid, &suid);
    if (ruid == 0 || euid == 0 || suid == 0 || !NoCapabilities()) {
        // A failed check need not have set errno, and Fail takes the reason in its message from
        // there.
        errno = EPERM;
        return Fail("check", error);
    }
    // Nor can anything the process executes from now on gain any again (a
    // set-user-ID or capability program).
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return Fail("prctl", error);
    return true;
}

} // namespace qm70::ioport
