/*
 * Logs each port access in order while reads are answered by the wrapped backend or, without one,
 * by per-port queues and fallbacks. A read is logged once its answer is known, a write before it
 * is passed on.
 */
#include "recording_bus.h"

#include <cstdio>

namespace qm70 {

std::string ToString(const BusAccess& a) {
    char buf[48];
    if (a.width == 16)
        std::snprintf(buf, sizeof buf, "%s16 0x%04x 0x%04x", a.out ? "out" : "in", a.port, a.value);
    else
        std::snprintf(buf, sizeof buf, "%s8 0x%02x 0x%02x", a.out ? "out" : "in", a.port, a.value);
    return buf;
}

void RecordingBus::Script(std::uint16_t port, std::vector<std::uint16_t> values) {
    auto& q = script_[port];
    q.insert(q.end(), values.begin(), values.end());
}

// Uses up one scripted value per read: after Script(port, {1, 2}), three reads give 1, 2, then the
// fallback or 0.
std::uint16_t RecordingBus::Answer(std::uint16_t port) {
    auto it = script_.find(port);
    if (it != script_.end() && !it->second.empty()) {
        std::uint16_t v = it->second.front();
        it->second.pop_front();
        return v;
    }
    auto f = fallback_.find(port);
    return f != fallback_.end() ? f->second : 0;
}

std::uint16_t RecordingBus::In16(std::uint16_t port) {
    std::uint16_t v = backend_ ? backend_->In16(port) : Answer(port);
    log_.push_back({false, 16, port, v});
    return v;
}

void RecordingBus::Out16(std::uint16_t port, std::uint16_t value) {
    log_.push_back({true, 16, port, value});
    if (backend_) backend_->Out16(port, value);
}

std::uint8_t RecordingBus::In8(std::uint16_t port) {
    // Both widths draw on the same queue; an 8-bit read keeps the low byte, so 0x1234 answers
    // 0x34.
    std::uint8_t v = backend_ ? backend_->In8(port) : static_cast<std::uint8_t>(Answer(port));
    log_.push_back({false, 8, port, v});
    return v;
}

void RecordingBus::Out8(std::uint16_t port, std::uint8_t value) {
    log_.push_back({true, 8, port, value});
    if (backend_) backend_->Out8(port, value);
}

std::string RecordingBus::Dump() const {
    std::string out;
    for (std::size_t i = 0; i < log_.size();) {
        std::size_t j = i + 1;
        // Only neighbouring reads equal in port, width and value fold; repeated writes keep a line
        // each, so none is hidden.
        if (!log_[i].out)
            while (j < log_.size() && log_[j] == log_[i])
                ++j;
        out += ToString(log_[i]);
        if (j - i > 1) out += " x" + std::to_string(j - i);
        out += '\n';
        i = j;
    }
    return out;
}

} // namespace qm70
