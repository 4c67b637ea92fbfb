/*
 * Passes every board access through the decoder and gathers conversion words in the back buffer of
 * Latest until length_ of them are there. Feed acts on the decoded event, Word decides whether a
 * word continues the acquisition or starts another through Begin, and Complete hands it over.
 * Clearing filling_ is enough to drop a partial acquisition, since the next Begin empties the
 * buffer.
 */
#include "platform/waveform/collector.h"

namespace qm70::waveform {
namespace {

using protocol::Origin;

} // namespace

void Collector::Feed(bool out, std::uint16_t port, std::uint16_t value,
                     protocol::AccessTime& t) {
    protocol::Event e = decoder_.Feed(out, port, value, t);
    switch (e.kind) {
    case protocol::Kind::kFifoRead:
        Word();
        break;
    case protocol::Kind::kRegisterWrite:
        // A change of the scan list or the control register ends a run of
        // single conversions.
        if (source_ == 0 && (e.reg == regmap::kRegScanEntry || e.reg == regmap::kRegControl))
            filling_ = false;
        break;
    case protocol::Kind::kReset:
        filling_ = false;
        break;
    case protocol::Kind::kOverrun:
        // Samples may be lost anywhere since the last check that passed: no
        // block of this run is handed out any more.
        filling_ = false;
        // overrun_ still holds the previous number here, so the listener hears of a run once,
        // however many of its checks report an overrun.
        if (listener_ && overrun_ != decoder_.acquisition().number) listener_->Overrun(t.Exact());
        overrun_ = decoder_.acquisition().number;
        break;
    default:
        if (!out && port == regmap::kDefaultBase + regmap::kIdPort) latest_.SetBoardId(value);
        break;
    }
}

void Collector::Word() {
    const protocol::Sample& s = decoder_.sample();
    const protocol::Decoder::Acquisition& a = decoder_.acquisition();
    Acquisition& back = latest_.Back();
    switch (s.origin) {
    case Origin::kSingle:
        // Channel and mode are compared as one packed value: channel 3 with mode 2 is 0x0203. On a
        // mismatch this same word becomes the first of a new run.
        if (filling_ && (source_ != 0 || back.entry[0] != (s.channel | s.mode << 8)))
            filling_ = false;
        if (!filling_) {
            if (!Begin(Kind::kChannel, kSingleRun)) return;
            back.entries = 1;
            back.entry[0] = std::uint16_t(s.channel | s.mode << 8);
            source_ = 0;
        }
        break;
    case Origin::kPaced:
    case Origin::kRecord: {
        bool record = s.origin == Origin::kRecord;
        std::size_t length = record ? a.length : decoder_.threshold();
        if (length == 0) return; // a free run with no block size: nothing completes
        if (!record && s.acquisition == overrun_) return;
        if (filling_ && source_ != s.acquisition) filling_ = false;
        if (!filling_) {
            // With a length of 512, the word of index 1024 starts a block and that of index 1030
            // is passed over.
            if (s.index % length != 0) return; // from the middle
            if (!Begin(record ? Kind::kRecord : Kind::kBlock, length)) return;
            back.entries = a.shape.entries ? a.shape.entries : 1;
            // The list is rotated to begin with the first word's entry: with 3 entries and
            // position 2, the order is 2, 0, 1.
            for (unsigned i = 0; i < back.entries; ++i)
                back.entry[i] =
                    a.shape.entry[(s.position + i) % back.entries] & ~regmap::kEntryLast;
            back.interval_ns = double(a.period);
            source_ = s.acquisition;
        }
        break;
    }
    default:
        return; // an empty FIFO or a stale word: no conversion
    }
    if (back.words.empty()) back.first_ns = s.taken;
    back.words.push_back(s.code);
    last_taken_ = s.taken;
    if (back.words.size() == length_) Complete();
}

bool Collector::Begin(Kind kind, std::size_t length) {
    // Refused before anything is touched: filling_ stays false and the word is not stored.
    if (length > kMaxWords) return false;
    Acquisition& back = latest_.Back();
    back.kind = kind;
    back.words.clear();
    back.words.reserve(length);
    back.range_known = decoder_.range_known();
    back.range = decoder_.range();
    length_ = length;
    filling_ = true;
    return true;
}

void Collector::Complete() {
    Acquisition& back = latest_.Back();
    // 1000 words span 999 intervals; a single word has none, and the size test avoids dividing by
    // zero.
    if (back.kind == Kind::kChannel && back.words.size() > 1)
        back.interval_ns = double(last_taken_ - back.first_ns) / double(back.words.size() - 1);
    filling_ = false;
    // The listener comes before Publish, which swaps the back buffer away; after that the reader
    // may be holding this one.
    if (listener_) listener_->Completed(back);
    latest_.Publish();
}

} // namespace qm70::waveform
