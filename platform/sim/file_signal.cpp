/*
 * Turns a source string, PATH[:COLUMN], into a voltage signal that loops for as long as it is
 * asked. Opening splits the string, reads the file whole into memory, or reuses the bytes the same
 * opener already holds for that file id, and parses them as WAV or capture CSV. Either parser's
 * result becomes a subclass of a shared looping base, which does the interpolation and the search
 * for trigger crossings from sample times and values. Failures come back as a null pointer with
 * the reason in *why. A mutex guards the process-wide list of files played.
 */
#include "platform/sim/file_signal.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/formats/capture_csv.h"
#include "platform/formats/wav_reader.h"
#include "platform/sim/signal.h"
#include "platform/settings/words.h"

namespace qm70::sim {

namespace {

std::mutex g_played_mutex;
std::vector<std::pair<formats::FileId, std::string>> g_played;

// The first path seen for a file id stays; opening the same file by another path adds nothing.
void NotePlayed(const formats::FileId& id, const std::string& path) {
    std::lock_guard lock(g_played_mutex);
    for (const auto& [played, name] : g_played)
        if (played == id) return;
    g_played.emplace_back(id, path);
}

// The whole of an open regular file of `size` bytes. A file that shrinks
// while it is read gives what was there; one that grows, its first `size`
// bytes.
std::shared_ptr<const RecordingFile> ReadWhole(int fd, std::size_t size, std::string* why) {
    auto file = std::make_shared<RecordingFile>();
    // The nothrow form lets a lack of memory for the bytes be reported through `why` instead of
    // thrown. The bytes start uninitialized, so only the first file->size of them may be read.
    file->bytes.reset(new (std::nothrow) unsigned char[size]);
    if (!file->bytes) {
        *why = "not enough memory to read its " + std::to_string(size) + " bytes";
        return nullptr;
    }
    while (file->size < size) {
        ssize_t got = ::read(fd, file->bytes.get() + file->size, size - file->size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *why = std::strerror(errno);
            return nullptr;
        }
        if (got == 0) break;
        file->size += std::size_t(got);
    }
    if (file->size == 0) {
        *why = "empty file";
        return nullptr;
    }
    return file;
}

// Samples 0..n-1 at increasing times within one period, interpolated, looped.
// Subclasses say where sample i lies and what it holds.
class Looped : public Recording {
  public:
    double At(SimNs t) const override {
        // A single sample has no neighbour to interpolate to, and a period of zero or NaN would
        // make fmod give NaN, so both play as a constant. RisingCrossing finds no crossing in them
        // for the same reason.
        if (n_ == 1 || !(period_ > 0)) return Value(0);
        double phase = Phase(double(t));
        std::size_t i = Before(phase);
        return Between(i, phase);
    }

    SimNs RisingCrossing(double sign, double level, SimNs from) const override {
        if (sign == 0.0 || n_ == 1 || !(period_ > 0)) return kNever;
        double start = double(from);
        double phase = Phase(start);
        double base = start - phase; // the start of the period `from` lies in
        std::size_t i = Before(phase);
        // Every segment of one period and a bit, from the one `from` is in.
        for (std::size_t k = 0; k <= n_ + 1; ++k, ++i) {
            if (i == n_) {
                i = 0;
                base += period_;
            }
            std::size_t j = i + 1 == n_ ? 0 : i + 1;
            double a = sign * Value(i), b = sign * Value(j);
            // Strict on the left, inclusive on the right: a sample exactly on the level counts
            // once, for the segment arriving at it. With level 1 and samples 0, 1, 2, the segment
            // 0 to 1 matches and 1 to 2 does not.
            if (!(a < level && level <= b)) continue;
            double t0 = base + TimeOf(i), t1 = base + (j == 0 ? period_ : TimeOf(j));
            double x = t0 + (level - a) / (b - a) * (t1 - t0);
            // The first segment may have crossed before `from`. The loop therefore runs past a
            // full turn: with 4 samples, k = 4 is the starting segment again, one period later.
            if (x < start) continue;
            double ns = std::ceil(x);
            // Keeps the conversion to SimNs below 2^63, about 9.22e18; a NaN fails the test too.
            if (!(ns < 9.0e18)) return kNever;
            // Far into a run double(from) may round down, so the crossing found could lie just
            // before `from`.
            return std::max(from, SimNs(ns));
        }
        return kNever;
    }

  protected:
    virtual double TimeOf(std::size_t i) const = 0; // ns from the period's start
    virtual double Value(std::size_t i) const = 0;
    virtual std::size_t Before(double phase) const = 0; // last i with TimeOf(i) <= phase

    double Phase(double t) const {
        // fmod keeps the sign of t, so a negative time is shifted up into the period.
        double p = std::fmod(t, period_);
        return p < 0 ? p + period_ : p;
    }
    double Between(std::size_t i, double phase) const {
        // The last sample's segment leads back to sample 0 at the period's end. With 4 samples 250
        // ns apart, phase 875 lies halfway between sample 3 and sample 0.
        std::size_t j = i + 1 == n_ ? 0 : i + 1;
        double t0 = TimeOf(i), t1 = j == 0 ? period_ : TimeOf(j);
        double a = Value(i), b = Value(j);
        // Two samples at the same time would divide by zero.
        if (!(t1 > t0)) return a;
        return a + (b - a) * (phase - t0) / (t1 - t0);
    }

    std::size_t n_ = 1;
    double period_ = 0; // ns
};

class WavRecording final : public Looped {
  public:
    WavRecording(std::shared_ptr<const RecordingFile> file, const formats::WavData& wav,
                 unsigned channel, std::uint16_t range)
        : file_(std::move(file)), wav_(wav), channel_(channel), range_(range) {
        n_ = std::size_t(wav.frames);
        step_ = 1e9 / double(wav.rate);
        // One step more than the span from first to last frame, which leaves room for the segment
        // back to frame 0.
        period_ = step_ * double(n_);
    }

  private:
    double TimeOf(std::size_t i) const override { return double(i) * step_; }
    double Value(std::size_t i) const override {
        float v = wav_.Sample(i, channel_);
        if (wav_.format == formats::WavData::kPcm16) return PcmVolts(int(v), range_);
        // Far beyond any range, as a capture's volts are; and the line
        // between two neighbours stays finite.
        if (!std::isfinite(v)) return 0.0;
        return std::clamp(double(v), -kMaxRecordedVolts, kMaxRecordedVolts);
    }
    std::size_t Before(double phase) const override {
        auto i = std::size_t(phase / step_);
        // A phase at or next to the period's end can give n_, one past the last frame.
        return i >= n_ ? n_ - 1 : i;
    }

    // Keeps the bytes that were parsed allocated for as long as the recording lives.
    std::shared_ptr<const RecordingFile> file_;
    formats::WavData wav_;
    unsigned channel_;
    std::uint16_t range_;
    double step_;
};

class SeriesRecording final : public Looped {
  public:
    explicit SeriesRecording(formats::CsvSeries series) {
        n_ = series.seconds.size();
        times_.reserve(n_);
        for (double s : series.seconds)
            times_.push_back((s - series.seconds[0]) * 1e9);
        volts_ = std::move(series.volts);
        // Adds one mean spacing for the way back to the first sample: 5 samples spanning 4 ms loop
        // every 5 ms.
        if (n_ > 1) period_ = times_.back() * double(n_) / double(n_ - 1);
    }

  private:
    double TimeOf(std::size_t i) const override { return times_[i]; }
    double Value(std::size_t i) const override { return volts_[i]; }
    std::size_t Before(double phase) const override {
        // The search needs times_ in ascending order; among equal times it lands on the last.
        auto it = std::upper_bound(times_.begin(), times_.end(), phase);
        return it == times_.begin() ? 0 : std::size_t(it - times_.begin()) - 1;
    }

    std::vector<double> times_;
    std::vector<float> volts_;
};

} // namespace

// Uses the converter's volts per code for the range, so a sample stands for the voltage of a code.
// In range 3 the signed sample is shifted to start at zero: -32768 gives 0 V and 32767 gives 5 V.
double PcmVolts(int sample, std::uint16_t range) {
    switch (range) {
    case 2:
        return sample * (2.5 / 32767);
    case 3:
        return (sample + 32768) * (5.0 / 65535);
    default:
        return sample * (5.0 / 32767);
    }
}

std::shared_ptr<const Recording> PlayRecording(std::shared_ptr<const RecordingFile> file,
                                               RecordingKind kind, unsigned column,
                                               std::uint16_t range, std::string* why) {
    if (kind == RecordingKind::kWav) {
        formats::WavData data;
        if (!formats::ParseWav(file->bytes.get(), file->size, &data, why)) return nullptr;
        if (column >= data.channels) {
            *why = "no channel " + std::to_string(column) + " (it has " +
                   std::to_string(data.channels) + ", counted from 0)";
            return nullptr;
        }
        return std::make_shared<WavRecording>(std::move(file), data, column, range);
    }
    formats::CsvSeries series;
    std::string_view text(reinterpret_cast<const char*>(file->bytes.get()), file->size);
    if (!formats::ReadCaptureCsv(text, int(column), &series, why)) return nullptr;
    // The series takes over the parsed times and volts and, unlike the WAV recording, does not
    // hold on to the file.
    return std::make_shared<SeriesRecording>(std::move(series));
}

RecordingOpener::RecordingOpener() = default;
RecordingOpener::~RecordingOpener() = default;

std::shared_ptr<const Recording> RecordingOpener::Open(std::string_view source, std::uint16_t range,
                                                       std::string* why) {
    // PATH[:COLUMN]: a last part of digits only is the column.
    std::string_view path = source;
    unsigned column = 0;
    // Searching from the end lets the path itself contain colons: "a:b.wav:2" is column 2 of
    // "a:b.wav".
    std::size_t colon = source.rfind(':');
    if (colon != std::string_view::npos) {
        std::string_view digits = source.substr(colon + 1);
        // At most five digits, so the number fits an unsigned. A longer or non-numeric tail stays
        // part of the path, which then fails the ending check below.
        bool all_digits =
            !digits.empty() && digits.size() <= 5 &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (all_digits) {
            column = unsigned(std::stoul(std::string(digits)));
            path = source.substr(0, colon);
        }
    }
    if (path.empty()) {
        *why = "file wants PATH[:COLUMN]";
        return nullptr;
    }
    bool wav = settings::EndsWithWord(path, ".wav");
    if (!wav && !settings::EndsWithWord(path, ".csv")) {
        *why = "file " + std::string(path) + ": not a .wav or .csv file";
        return nullptr;
    }
    std::string name(path);
    // Not blocking on a FIFO or a device: only regular files are recordings.
    int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = name + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    std::string reason;
    std::shared_ptr<const RecordingFile> file;
    // Asked of the open descriptor, not the path, so the type, size and id belong to the very file
    // that is read even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        reason = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        reason = "not a regular file";
    } else if (st.st_size == 0) {
        reason = "empty file";
    } else if (std::uint64_t(st.st_size) > kMaxRecordingBytes) {
        reason = std::to_string(st.st_size) + " bytes, more than a recording may have (" +
                 std::to_string(kMaxRecordingBytes >> 30) + " GiB: it is read into memory)";
    } else {
        // Looking up the id inserts an empty entry, which is filled here or erased after a failed
        // read so that a later Open tries again. Several columns of one file share the same bytes.
        std::shared_ptr<const RecordingFile>& known = files_[formats::IdOf(st)];
        if (!known) known = ReadWhole(fd, std::size_t(st.st_size), &reason);
        file = known;
        if (!file) files_.erase(formats::IdOf(st));
    }
    ::close(fd);
    if (!file) {
        *why = name + ": " + reason;
        return nullptr;
    }
    std::shared_ptr<const Recording> recording = PlayRecording(
        file, wav ? RecordingKind::kWav : RecordingKind::kCsv, column, range, &reason);
    if (!recording) {
        *why = name + ": " + reason;
        return nullptr;
    }
    // Reached only after parsing succeeded, so refused files are not listed.
    NotePlayed(formats::IdOf(st), name);
    return recording;
}

std::vector<std::pair<formats::FileId, std::string>> PlayedFiles() {
    // The list is copied while the lock is held; the caller's copy does not follow later
    // additions.
    std::lock_guard lock(g_played_mutex);
    return g_played;
}

} // namespace qm70::sim
