// A recorded signal on a channel (QM70_SIM chN=file:PATH[:COLUMN]): the
// samples of a capture of ours (CSV: one channel's Normal readings against
// their times) or of any WAV file (one of its channels, 32-bit float as volts,
// or 16-bit PCM spread over the range's codes), played against simulated
// time from t = 0, looped, and interpolated linearly between samples.
//
// Looping: a WAV file of N frames at R Hz repeats every N / R seconds, frame
// 0 following frame N-1 one sample period later; a CSV series repeats every
// span x n / (n-1) (its first sample one mean spacing after its last), from
// the time of its first row. A series of one sample is a constant.
//
// Large files are mapped, not read: a WAV channel plays straight from the
// mapping, which all channels from the same file share; a CSV keeps only the
// times and volts of its one channel.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock/clock.h"

namespace qm70::sim {

class Recording {
  public:
    virtual ~Recording() = default;
    virtual double At(SimNs t) const = 0;
    // The first time at or after `from` at which sign x the signal rises
    // through `level` (from below it to at or above it); kNever if none.
    virtual SimNs RisingCrossing(double sign, double level, SimNs from) const = 0;
};

class MappedFile;

// Opens the recordings of one QM70_SIM text, sharing the files' mappings.
class RecordingOpener {
  public:
    RecordingOpener();
    ~RecordingOpener();
    // `source` is PATH[:COLUMN]; `range` the range code, for the scale of
    // 16-bit PCM. nullptr with a reason that names what is wrong.
    std::shared_ptr<const Recording> Open(std::string_view source, std::uint16_t range,
                                          std::string* why);

  private:
    std::map<std::string, std::shared_ptr<const MappedFile>> files_;
};

// Volts of a 16-bit PCM sample: the full scale of the range's codes, so that
// a sample plays as the code it spells (range 3: offset by 32768).
double PcmVolts(int sample, std::uint16_t range);

} // namespace qm70::sim
