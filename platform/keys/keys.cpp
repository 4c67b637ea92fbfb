/*
 * Holds the window's key source and the screenshot function in atomic pointers, so one thread can
 * set them while another reads them; neither is owned here.
 */
#include <atomic>
#include <string>
#include <unistd.h>

#include "platform/core/program.h"
#include "platform/keys/keys.h"
#include "platform/keys/window_keys.h"

namespace qm70::keys {
namespace {

std::atomic<KeySource*> g_window{nullptr};
std::atomic<void (*)(const char*)> g_save_shot{nullptr};

} // namespace

void SetWindowKeys(KeySource* source) {
    g_window.store(source);
}
void SetShotHandler(void (*save)(const char* path)) {
    g_save_shot.store(save);
}

KeySource* WindowKeys() {
    return g_window.load();
}

void SaveShot(const char* path) {
    // Loaded once, so a handler cleared meanwhile cannot turn the tested pointer into null before
    // the call.
    if (auto* save = g_save_shot.load()) return save(path);
    std::string name = core::ProgramName();
    std::string line = (name.empty() ? "" : name + ": ") + "QM70_KEYS: shot:" + path +
                       ": there is no graphics screen to save\n";
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
    }
}

} // namespace qm70::keys
