/*
 * Keeps the instrument's error queue and event bits and derives the status byte from them. Error
 * feeds both, NextError and TakeEvents consume them, and StatusByte only looks.
 */
#include "platform/scpi/status.h"

#include "platform/scpi/errors.h"

namespace qm70::scpi {
namespace {

constexpr std::size_t kNoteMax = 60;

// -113 falls in -100 to -199 and gives kCommandError; codes outside the four ranges, 0 included,
// set no event.
unsigned EventOf(int code) {
    if (code <= -100 && code > -200) return Status::kCommandError;
    if (code <= -200 && code > -300) return Status::kExecutionError;
    if (code <= -300 && code > -400) return Status::kDeviceError;
    if (code <= -400 && code > -500) return Status::kQueryError;
    return 0;
}

// An error's entry: the code, and its text in quotes (a quote inside doubled).
std::string Entry(int code, std::string_view note) {
    std::string text = ErrorText(code);
    if (!note.empty()) {
        text += ';';
        std::size_t shown = 0;
        for (char c : note) {
            // The limit counts characters before quotes are doubled, so the entry may hold more.
            if (shown++ == kNoteMax) break;
            text += c >= 0x20 && c < 0x7F ? c : '?';
        }
    }
    std::string entry = std::to_string(code) + ",\"";
    for (char c : text) {
        if (c == '"') entry += '"';
        entry += c;
    }
    return entry + '"';
}

} // namespace

void Status::Error(int code, std::string_view note) {
    SetEvent(EventOf(code));
    if (errors_.size() < kQueueLength) {
        errors_.push_back(Entry(code, note));
        return;
    }
    // A full queue keeps its oldest errors and gives up the newest entry; the event bit above is
    // set regardless.
    errors_.back() = Entry(kQueueOverflow, {});
}

std::string Status::NextError() {
    if (errors_.empty()) return Entry(kNoError, {});
    std::string e = std::move(errors_.front());
    errors_.pop_front();
    return e;
}

unsigned Status::TakeEvents() {
    unsigned e = events_;
    events_ = 0;
    return e;
}

unsigned Status::StatusByte() const {
    unsigned stb = 0;
    if (!errors_.empty()) stb |= kErrorQueueBit;
    if (events_ & event_enable_) stb |= kEventSummaryBit;
    // Comes last because it tests the summary bits just set.
    if (stb & service_enable_) stb |= kServiceBit;
    return stb;
}

// The two enable masks keep their values.
void Status::Clear() {
    errors_.clear();
    events_ = 0;
}

} // namespace qm70::scpi
