// libFuzzer: a recording file's bytes played as a channel plays them. The
// first byte chooses how: bit 0 a capture's CSV (else a WAV file), bits 1-3
// the column, bits 4-5 the range code less one. Any bytes give either a
// refusal with a reason, or a signal whose every value is a bounded number
// and whose crossings lie ahead of where the search began.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/sim/file_signal.h"
#include "platform/sim/signal.h"

using namespace qm70;
using namespace qm70::sim;

namespace {

// Times across the first periods, far into a run, and at the end of time.
const SimNs kTimes[] = {0,
                        1,
                        999,
                        1'000,
                        20'833,
                        1'000'000,
                        3'333'333,
                        1'000'000'007,
                        86'400 * SimNs(1'000'000'000),
                        INT64_MAX / 2,
                        INT64_MAX - 1};

void Check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    auto file = std::make_shared<RecordingFile>();
    file->size = size - 1;
    file->bytes.reset(new unsigned char[file->size]);
    std::memcpy(file->bytes.get(), data + 1, file->size);
    RecordingKind kind = data[0] & 1 ? RecordingKind::kCsv : RecordingKind::kWav;
    unsigned column = (data[0] >> 1) & 7;
    auto range = std::uint16_t(((data[0] >> 4) & 3) + 1);

    std::string why;
    std::shared_ptr<const Recording> r = PlayRecording(file, kind, column, range, &why);
    file.reset(); // the recording holds what it plays
    if (!r) {
        Check(!why.empty());
        return 0;
    }
    for (SimNs t : kTimes) {
        double v = r->At(t);
        Check(std::isfinite(v) && std::fabs(v) <= kMaxRecordedVolts);
        for (double level : {0.0, 1.5, -2.25})
            for (double sign : {1.0, -1.0}) {
                SimNs at = r->RisingCrossing(sign, level, t);
                Check(at == kNever || at >= t);
            }
    }
    return 0;
}
