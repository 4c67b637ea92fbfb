/*
 * Answers a first argument of --help or --version with a single text on standard output and ends
 * the process there. Both entry functions look only at argv[1]: on no match they return and the
 * caller goes on, on a match they build the complete text and pass it to Answer, which never
 * returns. Code after such a call therefore runs only when no answer was due.
 */
#include "platform/runtime/help.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

namespace qm70::runtime {
namespace {

// write() may take fewer bytes than offered: if 60 of 100 go out, the next pass offers the 40 from
// offset 60. A result of 0 counts as failure, so the loop cannot spin without progress.
bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

// Nothing of the machine exists yet, so there is nothing to restore: the
// process simply ends.
[[noreturn]] void Answer(const char* name, const char* option, const std::string& text) {
    if (!WriteAll(STDOUT_FILENO, text)) {
        std::string line = std::string(name) + ": " + option +
                           ": cannot write to standard output: " + std::strerror(errno) + "\n";
        WriteAll(STDERR_FILENO, line);
        _exit(2);
    }
    // _exit skips exit handlers and stdio flushing; the text went out through write(), so no
    // buffer holds any of it.
    _exit(0);
}

std::string Line(const char* text) {
    // Null and empty text both become a lone line end.
    std::string line = text ? text : "";
    if (line.empty() || line.back() != '\n') line += '\n';
    return line;
}

} // namespace

void AnswerOwnHelpOrVersion(const char* name, const char* usage, const char* version, int argc,
                            char** argv) {
    if (argc < 2 || !argv[1]) return;
    if (std::strcmp(argv[1], "--help") == 0) Answer(name, argv[1], Line(usage));
    if (std::strcmp(argv[1], "--version") == 0)
        Answer(name, argv[1],
               version && *version ? Line(version)
                                   : std::string(name) + " (no version given)\n");
}

void AnswerHelpOrVersion(const char* name, const char* usage, int argc, char** argv) {
    if (argc < 2 || !argv[1]) return;
    std::string text;
    if (std::strcmp(argv[1], "--help") == 0)
        text = std::string(usage ? usage : "") +
               "\n"
               "--help shows this text and --version the version, each only as the first\n"
               "argument; both end the program with exit code 0 before it touches the\n"
               "machine. The machine it runs on (the simulated board or real ports, the\n"
               "trace, the console, the key script, the graphics) is set in QM70_*\n"
               "environment variables: see qm70(7). Manual: " +
               name + "(1).\n";
    else if (std::strcmp(argv[1], "--version") == 0)
        text = std::string(name) + " (QM70 acquisition suite) " QM70_VERSION "\n";
    else
        return;
    Answer(name, argv[1], text);
}

} // namespace qm70::runtime
