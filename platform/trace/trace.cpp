#include "platform/trace/trace.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/clock/clock.h"

namespace qm70::trace {
namespace {

struct HeldRead {
    SimNs time;
    int width;
    std::uint16_t port, value;
    std::uint64_t count = 0;
};

std::mutex g_mutex;
std::FILE* g_file = nullptr;
HeldRead g_held;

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

bool Open(const char* path, std::string* error) {
    std::lock_guard lock(g_mutex);
    std::FILE* f = std::fopen(path, "a");
    if (!f) {
        if (error) *error = std::string(path) + ": " + std::strerror(errno);
        return false;
    }
    if (g_file) std::fclose(g_file);
    g_file = f;
    return true;
}

bool Enabled() {
    return g_file != nullptr;
}

void Port(bool out, int width, std::uint16_t port, std::uint16_t value) {
    if (!g_file) return;
    SimNs now = MachineClock().Now();
    std::lock_guard lock(g_mutex);
    if (!out && g_held.count && g_held.width == width && g_held.port == port &&
        g_held.value == value) {
        ++g_held.count;
        return;
    }
    WriteHeld();
    if (!out) {
        g_held = {now, width, port, value, 1};
        return;
    }
    Stamp(now);
    PrintAccess(true, width, port, value);
    std::fputc('\n', g_file);
}

void Event(const char* text) {
    if (!g_file) return;
    SimNs now = MachineClock().Now();
    std::lock_guard lock(g_mutex);
    WriteHeld();
    Stamp(now);
    std::fputs(text, g_file);
    std::fputc('\n', g_file);
}

void Flush() {
    if (!g_file) return;
    std::lock_guard lock(g_mutex);
    WriteHeld();
    std::fflush(g_file);
}

} // namespace qm70::trace
