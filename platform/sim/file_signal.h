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
// Files are read whole into memory when they are opened (at start), never
// mapped: whatever another process does to a file later (truncates it,
// rewrites it, removes it) changes nothing the machine plays, and cannot
// fault the program. A WAV channel plays from the file's bytes, which all
// channels from the same file share; a CSV keeps only the times and volts of
// its one channel. A file larger than kMaxRecordingBytes is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/formats/file_id.h"

namespace qm70::sim {

class Recording {
  public:
    virtual ~Recording() = default;
    virtual double At(SimNs t) const = 0;
    // The first time at or after `from` at which sign x the signal rises
    // through `level` (from below it to at or above it); kNever if none.
    virtual SimNs RisingCrossing(double sign, double level, SimNs from) const = 0;
};

constexpr std::uint64_t kMaxRecordingBytes = std::uint64_t(1) << 30;
// A float WAV sample beyond it plays as it (one that is no number, as 0 V).
constexpr double kMaxRecordedVolts = 1e6;

// A recording file's bytes, as read.
struct RecordingFile {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
};

enum class RecordingKind { kWav, kCsv };

// Channel `column` of `file`, a WAV file or a capture's CSV; `range` the
// range code, for the scale of 16-bit PCM. nullptr with the reason when the
// file cannot be played.
std::shared_ptr<const Recording> PlayRecording(std::shared_ptr<const RecordingFile> file,
                                               RecordingKind kind, unsigned column,
                                               std::uint16_t range, std::string* why);

// Opens the recordings of one QM70_SIM text, each file read once.
class RecordingOpener {
  public:
    RecordingOpener();
    ~RecordingOpener();
    // `source` is PATH[:COLUMN]; `range` the range code, for the scale of
    // 16-bit PCM. nullptr with a reason that names what is wrong.
    std::shared_ptr<const Recording> Open(std::string_view source, std::uint16_t range,
                                          std::string* why);

  private:
    std::map<formats::FileId, std::shared_ptr<const RecordingFile>> files_;
};

// Every file a recording of this process was read from, and its path as the
// QM70_SIM word gave it: files nothing of the machine may write.
std::vector<std::pair<formats::FileId, std::string>> PlayedFiles();

// Volts of a 16-bit PCM sample: the full scale of the range's codes, so that
// a sample plays as the code it spells (range 3: offset by 32768).
double PcmVolts(int sample, std::uint16_t range);

} // namespace qm70::sim
