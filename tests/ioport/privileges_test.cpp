// A program that took the board's ports as root gives root up, and nothing
// it executes afterwards takes privileges again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ioport/privileges.h"

namespace qm70::ioport {
namespace {

// In a child, since the change cannot be undone. Only root can show it.
// 0: the child became `expected` (user and group) for good.
int DropInChild(const char* sudo_uid, const char* sudo_gid, uid_t expected) {
    pid_t pid = fork();
    if (pid == 0) {
        setenv("SUDO_UID", sudo_uid, 1);
        setenv("SUDO_GID", sudo_gid, 1);
        std::string error;
        if (!DropPrivileges(&error)) _exit(10);
        uid_t r, e, s;
        gid_t rg, eg, sg;
        getresuid(&r, &e, &s);
        getresgid(&rg, &eg, &sg);
        if (r != expected || e != expected || s != expected) _exit(11);
        if (rg != expected || eg != expected || sg != expected) _exit(12);
        if (setuid(0) == 0) _exit(13); // back to root must be impossible
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DropPrivileges, RootBecomesTheUserSudoNamesOrNobody) {
    if (geteuid() != 0) GTEST_SKIP() << "only a process running as root has root to give up";
    EXPECT_EQ(DropInChild("4321", "4321", 4321), 0);
    EXPECT_EQ(DropInChild("0", "0", 65534), 0) << "SUDO_UID=0 names no user: nobody";
    EXPECT_EQ(DropInChild("junk", "junk", 65534), 0);
}

// Without root the program still drops what it was given (capabilities),
// and nothing it executes afterwards gains privileges again.
TEST(DropPrivileges, NothingExecutedAfterwardsGainsPrivileges) {
    pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0) {
            setenv("SUDO_UID", "4321", 1);
            setenv("SUDO_GID", "4321", 1);
        }
        std::string error;
        if (!DropPrivileges(&error)) _exit(10);
        _exit(prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) == 1 ? 0 : 14);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: the drop failed; 14: no_new_privs is off";
}

} // namespace
} // namespace qm70::ioport
