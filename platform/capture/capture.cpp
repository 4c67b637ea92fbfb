/*
 * Turns decoded FIFO reads into CSV rows or WAV frames and notes in the file where samples may be
 * missing. Open settles the format and checks the path, and the first Feed runs Make. Word then
 * sends each FIFO word to CsvWord or WavWord, and the first other access after a run of words
 * calls EndBurst, which decides on flushing. Gap writes the notes of Overrun and CheckBoardLosses;
 * in a WAV a note cuts the file, and WavWord moves on through NextWav. The first failure stays in
 * failure_ and stops further words and notes.
 */
#include "platform/capture/capture.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/core/output_file.h"
#include "platform/core/shown_text.h"
#include "platform/formats/capture_csv.h"
#include "platform/settings/words.h"

namespace qm70::capture {
namespace {

using protocol::Origin;

constexpr std::size_t kFlushBytes = 256 * 1024;
constexpr Ns kFlushNs = 200'000'000;
constexpr unsigned kLastWavNumber = 9999;

std::string Seconds(Ns t) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", double(t) * 1e-9);
    return text;
}

// A WAV header counts whole hertz.
std::uint32_t WavRate(double scans_per_second) {
    // Rates below one hertz become 1 instead of rounding to 0: 0.4 gives 1, 2380.95 gives 2381.
    return std::uint32_t(scans_per_second < 1.0 ? 1.0 : std::lround(scans_per_second));
}

const char* InputText(const protocol::Sample& s) {
    if (s.origin == Origin::kNone) return "stale";
    if (s.origin == Origin::kEmpty) return "empty";
    const char* name = protocol::ModeName(s.mode);
    return name ? name : "mode?";
}

} // namespace

bool Capture::Open(const std::string& path, const char* program, bool paced, std::string* error) {
    path_ = path;
    shown_ = core::ShownText(path, core::kShownPathBytes);
    wav_ = settings::EndsWithWord(path, ".wav");
    if (!wav_ && !settings::EndsWithWord(path, ".csv")) {
        *error = "QM70_CAPTURE=" + shown_ + ": the file must end in .csv or .wav";
        return false;
    }
    if (wav_ && !paced) {
        *error = "QM70_CAPTURE=" + shown_ + ": " + program +
                 " makes single conversions, which have no sample rate for a WAV file; "
                 "capture to a .csv file instead";
        return false;
    }
    std::string why;
    bool checked = false;
    if (wav_) {
        // Drops the four-byte suffix tested above: run.wav leaves run, from which NextWav forms
        // run-2.wav.
        stem_ = path.substr(0, path.size() - 4);
        rules_.unseekable = "not a file that can seek (a pipe or a terminal), which a WAV file "
                            "needs: its header is rewritten as it grows; capture to a .csv file "
                            "to stream";
        wav_out_ = std::make_unique<formats::WavWriter>();
        wav_out_->SetLimit(wav_limit_);
        checked = wav_out_->Check(path.c_str(), rules_, &why);
    } else {
        checked = csv_.Check(path.c_str(), rules_, &why);
    }
    if (!checked) {
        *error = "QM70_CAPTURE: " + shown_ + ": " + why;
        return false;
    }
    return true;
}

void Capture::Make() {
    // Set before anything can fail, so that Feed does not try again at the next access, and
    // because Flush does nothing while it is false.
    made_ = true;
    if (wav_) {
        std::string why;
        if (!NextWav(&why)) FailWith("QM70_CAPTURE: " + why);
        return;
    }
    std::string why;
    if (!csv_.Make(&why)) return FailWith("QM70_CAPTURE: " + shown_ + ": " + why);
    char* p = csv_.Reserve(formats::kCsvHeader.size());
    std::memcpy(p, formats::kCsvHeader.data(), formats::kCsvHeader.size());
    csv_.Commit(formats::kCsvHeader.size());
    Flush();
}

// The next WAV file, with a placeholder layout until its first acquisition:
// the name given, then the first free FILE-N.wav after the last one made.
bool Capture::NextWav(std::string* why) {
    std::string reason;
    if (wav_number_ == 0) {
        // The file Open checked.
        wav_number_ = 1;
        wav_name_ = path_;
        if (!wav_out_->Make(&reason)) {
            *why = shown_ + ": " + reason;
            return false;
        }
    } else {
        wav_out_->Close();
        wav_out_ = std::make_unique<formats::WavWriter>();
        wav_out_->SetLimit(wav_limit_);
        auto numbered = [this](unsigned n) { return stem_ + "-" + std::to_string(n) + ".wav"; };
        unsigned number = 0;
        // The search starts after the last number made: with run-2.wav taken, run-3.wav is made
        // and the next search starts at 4. EEXIST afterwards means that no number up to the last
        // was free.
        int fd = core::CreateNumbered(numbered, wav_number_ + 1, kLastWavNumber, &number, &reason);
        if (fd < 0 && errno == EEXIST) {
            *why = core::ShownText(numbered(wav_number_ + 1), core::kShownPathBytes) + " to -" +
                   std::to_string(kLastWavNumber) + ".wav all exist";
            return false;
        }
        if (fd < 0) {
            *why = core::ShownText(numbered(number), core::kShownPathBytes) + ": " + reason;
            return false;
        }
        wav_number_ = number;
        wav_name_ = numbered(number);
        wav_out_->Adopt(fd);
    }
    wav_has_shape_ = false;
    wav_cut_ = false;
    wav_comment_.clear();
    // wav_has_shape_ stays false after this Begin, so WavWord or Gap calls it again with the real
    // entries and rate.
    if (!wav_out_->Begin(1, 1000)) {
        *why = core::ShownText(wav_name_, core::kShownPathBytes) + ": " +
               std::strerror(wav_out_->sink().error());
        return false;
    }
    return true;
}

void Capture::Word(protocol::AccessTime& t) {
    const protocol::Sample& s = decoder_.sample();
    // Set for words the WAV leaves out too, so the end of their burst still checks the board's
    // losses.
    in_burst_ = true;
    if (wav_) {
        if (s.origin == Origin::kPaced || s.origin == Origin::kRecord) WavWord(s);
    } else {
        CsvWord(s, t);
    }
}

void Capture::CsvWord(const protocol::Sample& s, protocol::AccessTime& t) {
    if (failed()) return;
    char* p = csv_.Reserve(formats::kCsvRowMax);
    if (!p) {
        Fail(path_, csv_.error());
        return;
    }
    formats::CsvRow row;
    bool conversion = s.origin != Origin::kNone && s.origin != Origin::kEmpty;
    // A conversion is dated when it was taken; if that time is unknown (negative), or there was no
    // conversion, the time of the read is written.
    row.time_ns = conversion && s.taken >= 0 ? s.taken : t.Exact();
    row.channel = conversion ? s.channel : -1;
    row.input = InputText(s);
    row.code = s.code;
    row.volts_known = decoder_.range_known();
    row.volts = float(protocol::CodeVolts(s.code, decoder_.range()));
    csv_.Commit(formats::FormatCsvRow(row, p));
    // Single conversions leave this unset, so EndBurst lets them gather instead of flushing after
    // each one.
    if (conversion && s.origin != Origin::kSingle) burst_paced_ = true;
}

void Capture::WavWord(const protocol::Sample& s) {
    if (failed()) return;
    const protocol::Decoder::Acquisition& a = decoder_.acquisition();
    // A file at its size limit goes on in the next one, at a frame boundary.
    bool full = wav_out_->at_frame_start() && wav_out_->WouldOverflow(1);
    // The file is chosen once per acquisition, and again when one more frame would pass the limit,
    // so a long acquisition goes on in another file with no frame split.
    if (s.acquisition != wav_acquisition_ || full) {
        // A new acquisition goes on in the same file only with the same shape
        // and room for a whole record.
        std::uint64_t frames = a.length / (a.shape.entries ? a.shape.entries : 1);
        // The whole record must fit beforehand: 8000 conversions over 4 entries need room for 2000
        // frames. After a gap (wav_cut_) even an equal shape gets a new file.
        bool same = wav_has_shape_ && a.shape == wav_shape_ && !wav_cut_ && !full &&
                    !wav_out_->WouldOverflow(frames);
        // A file still without a shape is used as it is; otherwise NextWav clears wav_has_shape_,
        // which makes the Begin below run for the new file.
        if (!same && wav_has_shape_) {
            if (!wav_out_->Finish(wav_comment_)) return Fail(wav_name_, wav_out_->sink().error());
            std::string why;
            if (!NextWav(&why)) return FailWith("QM70_CAPTURE: " + why);
        }
        if (!wav_has_shape_) {
            if (!wav_out_->Begin(a.shape.entries, WavRate(a.shape.ScanRate())))
                return Fail(wav_name_, wav_out_->sink().error());
            wav_shape_ = a.shape;
            wav_has_shape_ = true;
        }
        wav_acquisition_ = s.acquisition;
    }
    wav_out_->Add(float(protocol::CodeVolts(s.code, decoder_.range())));
    burst_paced_ = true;
    if (wav_out_->sink().failed()) Fail(wav_name_, wav_out_->sink().error());
}

void Capture::EndBurst(Ns t) {
    in_burst_ = false;
    CheckBoardLosses(t);
    std::size_t held = wav_ ? wav_out_->sink().buffered() : csv_.buffered();
    // With the last flush at 0, single conversions read at 50, 100, 150 and 200 ms go out together
    // at 200, unless the size is reached first.
    if (burst_paced_ || held >= kFlushBytes || t - last_flush_ >= kFlushNs) {
        burst_paced_ = false;
        last_flush_ = t;
        Flush();
    }
}

void Capture::Overrun(Ns t) {
    const protocol::Decoder::Acquisition& a = decoder_.acquisition();
    // Rounds down to whole frames: 1003 clean conversions over 4 entries give frame 250.
    std::string where = wav_ ? "frame " + std::to_string(a.clean / a.shape.entries)
                             : "conversion " + std::to_string(a.clean);
    std::string since = a.clean_at >= 0
                            ? "the board's last report of none lost came at " + Seconds(a.clean_at)
                            : "no report of none lost since it started at " + Seconds(a.start);
    Gap("overrun reported at " + Seconds(t) + " s: samples may have been lost after " + where +
        " of this acquisition (" + since + " s); what was read after it may be shifted");
}

// `t` < 0: at the end.
void Capture::CheckBoardLosses(Ns t) {
    if (!board_lost_) return;
    std::uint64_t lost = board_lost_();
    // The counter is a running total and just the increase is told: at 15 with 12 already told,
    // the note says 3. board_lost_told_ moves before Gap, so the next burst does not repeat it.
    if (lost <= board_lost_told_) return;
    std::string when = t < 0 ? "during the run" : "before " + Seconds(t) + " s";
    std::string count = std::to_string(lost - board_lost_told_);
    board_lost_told_ = lost;
    Gap("samples lost: the board's FIFO overflowed " + when + " and " + count +
        " conversions were lost; a word read after the overflow is a later conversion than its "
        "time says");
}

void Capture::Gap(const std::string& text) {
    if (failed()) return;
    if (wav_) {
        // A gap before any word was kept: the file gets the acquisition's
        // layout all the same.
        const protocol::Decoder::Acquisition& a = decoder_.acquisition();
        if (!wav_has_shape_ && a.shape.entries > 0 &&
            (a.kind == Origin::kPaced || a.kind == Origin::kRecord)) {
            if (!wav_out_->Begin(a.shape.entries, WavRate(a.shape.ScanRate())))
                return Fail(wav_name_, wav_out_->sink().error());
            wav_shape_ = a.shape;
            wav_has_shape_ = true;
        }
        // Notes gather here and are handed to the writer's Finish, by WavWord on changing files or
        // by Capture::Finish at the end.
        if (!wav_comment_.empty()) wav_comment_ += "; ";
        wav_comment_ += text;
        wav_cut_ = true;
        wav_acquisition_ = 0; // the next paced word decides on a new file
        Flush();
        return;
    }
    // Three bytes beyond the text: the number sign, a space and the newline.
    char* p = csv_.Reserve(text.size() + 3);
    if (!p) return Fail(path_, csv_.error());
    p[0] = '#';
    p[1] = ' ';
    std::memcpy(p + 2, text.data(), text.size());
    p[text.size() + 2] = '\n';
    csv_.Commit(text.size() + 3);
    Flush();
}

bool Capture::Flush() {
    if (!made_) return true;
    if (failed()) return false;
    if (wav_) {
        if (!wav_out_->Flush()) {
            Fail(wav_name_, wav_out_->sink().error());
            return false;
        }
        return true;
    }
    if (!csv_.Flush()) {
        Fail(path_, csv_.error());
        return false;
    }
    return true;
}

void Capture::Finish() {
    if (finished_) return;
    finished_ = true;
    // No access, no file: an earlier one stays as it was.
    if (!made_) return;
    // Comes before the writer's Finish below, since a loss found now still adds to wav_comment_.
    CheckBoardLosses(-1);
    if (failed()) {
        // What the last good flush wrote stays, with a header that says so.
        if (wav_) wav_out_->Flush();
        return;
    }
    if (wav_) {
        if (!wav_out_->Finish(wav_comment_)) Fail(wav_name_, wav_out_->sink().error());
    } else {
        Flush();
    }
}

// An error of 0 is told as EIO, so the message does not name success as the cause.
void Capture::Fail(const std::string& file, int error) {
    FailWith("QM70_CAPTURE: " + core::ShownText(file, core::kShownPathBytes) + ": " +
             std::strerror(error ? error : EIO));
}

// Later failures are dropped. The text must not be empty, as failed() tests failure_ for that; it
// is set before the handler runs, so the handler already sees failed() as true.
void Capture::FailWith(const std::string& text) {
    if (failed()) return;
    failure_ = text;
    if (on_failure_) on_failure_(failure_.c_str());
}

} // namespace qm70::capture
