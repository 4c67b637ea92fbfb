#include "platform/trace/trace.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include "platform/clock/clock.h"
#include "platform/core/output_file.h"
#include "platform/core/program.h"
#include "platform/core/shown_text.h"

namespace qm70::trace {

std::FILE* detail::g_file = nullptr;

namespace {

using detail::g_file;

struct HeldRead {
    SimNs time;
    int width;
    std::uint16_t port, value;
    std::uint64_t count = 0;
};

std::mutex g_mutex;
std::string g_path;
std::string g_shown_path; // as its one-line messages show it
bool g_failed = false;
HeldRead g_held;

// The file behind g_file: -1 until it is made, or the FIFO the start's
// check opened to find its reader. Until the file is made, what the stream writes waits
// in g_early (the program's first lines: a bell, its end), and a program
// that ends there leaves no trace at all.
int g_fd = -1;
bool g_made = false;
constexpr std::size_t kEarlyBytes = 64 * 1024;
char g_early[kEarlyBytes];
std::size_t g_early_used = 0;

bool WriteAll(const char* data, std::size_t n) {
    while (n > 0) {
        ssize_t done = ::write(g_fd, data, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            if (done == 0) errno = ENOSPC;
            return false;
        }
        data += done;
        n -= std::size_t(done);
    }
    return true;
}

// The file made (created, or the checked one kept) and the early lines
// written to it; false with errno set when it cannot be.
bool MakeFile() {
    g_made = true;
    if (g_fd < 0) {
        std::string why;
        g_fd = core::OpenOutput(g_path.c_str(), O_CREAT | O_APPEND, &why);
        if (g_fd < 0) return false;
    }
    std::size_t n = g_early_used;
    g_early_used = 0;
    return WriteAll(g_early, n);
}

// The stream's writes: held until the file is made; early lines beyond the
// room held make it.
ssize_t StreamWrite(void*, const char* data, std::size_t n) {
    if (!g_made) {
        if (g_early_used + n <= kEarlyBytes) {
            std::memcpy(g_early + g_early_used, data, n);
            g_early_used += n;
            return ssize_t(n);
        }
        if (!MakeFile()) return -1;
    }
    return WriteAll(data, n) ? ssize_t(n) : -1;
}

int StreamClose(void*) {
    if (g_fd >= 0) ::close(g_fd);
    g_fd = -1;
    return 0;
}

char g_failure[1024];

// A trace that cannot be written is a failure of the machine, not a detail:
// the trace stops (nothing more is written) and the program is told — by
// the caller, once the lock is released (the program's end writes the trace).
bool CheckWritten(bool flushed_ok = true) {
    if (g_failed || (flushed_ok && !std::ferror(g_file))) return false;
    int error = errno ? errno : EIO;
    g_failed = true;
    std::snprintf(g_failure, sizeof g_failure, "QM70_TRACE: %s: %s", g_shown_path.c_str(),
                  std::strerror(error));
    return true;
}

void Tell(bool failed) {
    if (failed) core::Fail(g_failure);
}

void Stamp(SimNs t) {
    if (t < 0) t = 0;
    std::fprintf(g_file, "%" PRId64 ".%03d ", t / 1000, int(t % 1000));
}

void PrintAccess(bool out, int width, std::uint16_t port, std::uint16_t value) {
    if (width == 16)
        std::fprintf(g_file, "%s16 0x%04x 0x%04x", out ? "out" : "in", port, value);
    else
        std::fprintf(g_file, "%s8 0x%02x 0x%02x", out ? "out" : "in", port, value & 0xFF);
}

void WriteHeld() {
    if (!g_held.count) return;
    Stamp(g_held.time);
    PrintAccess(false, g_held.width, g_held.port, g_held.value);
    if (g_held.count > 1) std::fprintf(g_file, " x%" PRIu64, g_held.count);
    std::fputc('\n', g_file);
    g_held.count = 0;
}

} // namespace

bool OpenAtFirstAccess(const char* path, std::string* error) {
    std::lock_guard lock(g_mutex);
    // A FIFO with a reader gets the lines as they are written; one with no
    // reader is refused rather than waited for.
    std::string why;
    int fd = -1;
    if (!core::CheckOutput(path, O_APPEND, &fd, &why)) {
        if (error) *error = core::ShownText(path, core::kShownPathBytes) + ": " + why;
        return false;
    }
    if (g_file) std::fclose(g_file);
    g_file = nullptr;
    g_fd = fd;
    g_made = false;
    g_early_used = 0;
    g_path = path;
    g_shown_path = core::ShownText(path, core::kShownPathBytes);
    g_failed = false;
    g_held = {};
    g_file = ::fopencookie(nullptr, "w", {nullptr, StreamWrite, nullptr, StreamClose});
    if (!g_file) {
        if (error) *error = g_shown_path + ": " + std::strerror(errno);
        StreamClose(nullptr);
        return false;
    }
    return true;
}

bool Open(const char* path, std::string* error) {
    if (!OpenAtFirstAccess(path, error)) return false;
    std::lock_guard lock(g_mutex);
    if (MakeFile()) return true;
    if (error) *error = g_shown_path + ": " + std::strerror(errno);
    std::fclose(g_file);
    g_file = nullptr;
    return false;
}

void detail::Port(bool out, int width, std::uint16_t port, std::uint16_t value) {
    SimNs now = MachineClock().Now();
    bool failed = false;
    {
        std::lock_guard lock(g_mutex);
        if (g_failed) return;
        // The first port access: the program has passed every refusal it
        // makes at start, and the file is made.
        if (!g_made && !MakeFile()) {
            failed = CheckWritten(false);
        } else if (!out && g_held.count && g_held.width == width && g_held.port == port &&
                   g_held.value == value) {
            ++g_held.count;
            return;
        } else {
            WriteHeld();
            if (out) {
                Stamp(now);
                PrintAccess(true, width, port, value);
                std::fputc('\n', g_file);
            } else {
                g_held = {now, width, port, value, 1};
            }
            failed = CheckWritten();
        }
    }
    Tell(failed);
}

namespace {

// A line of text after the time stamp; `ends_fold`: written after the
// folded run of reads held so far, which it ends.
void Line(const char* text, bool ends_fold) {
    if (!g_file) return;
    SimNs now = MachineClock().Now();
    bool failed = false;
    {
        std::lock_guard lock(g_mutex);
        if (g_failed) return;
        if (ends_fold) WriteHeld();
        Stamp(now);
        std::fputs(text, g_file);
        std::fputc('\n', g_file);
        failed = CheckWritten();
    }
    Tell(failed);
}

} // namespace

void Event(const char* text) {
    Line(text, true);
}

void Aside(const char* text) {
    Line(text, false);
}

void Flush() {
    if (!g_file) return;
    bool failed = false;
    {
        std::lock_guard lock(g_mutex);
        if (g_failed) return;
        WriteHeld();
        failed = CheckWritten(std::fflush(g_file) == 0);
    }
    Tell(failed);
}

} // namespace qm70::trace
