// QM70_CAPTURE: every word the program reads from the board's FIFO port, kept
// in a file as it goes, decoded from the bus (platform/protocol/decoder.h).
//
//   FILE.csv  one line per FIFO read (formats/capture_csv.h), any program.
//   FILE.wav  paced acquisitions only (free runs and counted records): one WAV
//             channel per scan-list entry, in the order the entries are
//             converted from the acquisition's first, 32-bit float volts, at
//             the scan rate 50 MHz / divider / entries rounded to a whole
//             hertz. An acquisition of another shape (entries or divider)
//             starts the next file: FILE-2.wav, FILE-3.wav, ...; so does one
//             that would pass 4 GiB. Words of no paced conversion are left out.
//             The next files are new ones: a name that exists (a file, a
//             link) is passed over for the next free number.
//
// The file named is created or emptied, never one the capture was told to
// keep off (a recording the machine plays), through whatever name. A CSV may
// be a FIFO with a reader (it is written as it goes); a WAV, whose header is
// rewritten, needs a file that can seek. Open checks all this and changes
// nothing; the file is made (created or emptied, its header written) at the
// first access fed, so a program that ends before it touches the board leaves
// an earlier capture as it was, and creates none.
//
// Flushed at the end of every burst of FIFO reads that brought paced words (a
// block, a record), otherwise once 256 KiB or 200 ms of machine time have
// gathered, and at the end; a WAV header is rewritten at every flush, so the
// file always describes what it holds. Where samples may be missing (the board
// reported an overrun) the CSV gets a line starting with '#', the WAV file
// ends there with an INFO comment (ICMT) that says so, and what follows goes
// to the next file; so does an overrun before any word was kept. Where the
// board itself can count the samples it lost to a full FIFO (the simulated
// board), a loss is marked the same way at the end of the burst of reads that
// follows it, or at the end. A read that found the FIFO empty carried no conversion:
// the CSV marks it "empty", the WAV leaves it out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/formats/file_sink.h"
#include "platform/formats/wav_writer.h"
#include "platform/protocol/decoder.h"

namespace qm70::capture {

using protocol::Ns;

class Capture {
  public:
    // A file the capture must never write, whatever name reaches it, and
    // what it is (for the refusal); before Open.
    void KeepOff(const formats::FileId& file, const std::string& what) {
        rules_.keep_off.emplace_back(file, what);
    }
    // Checks the name and the file, which is made at the first Feed; false
    // with one line saying why. `paced`: the program makes paced
    // acquisitions (a WAV needs them).
    bool Open(const std::string& path, const char* program, bool paced, std::string* error);

    // Every port access, with the time rules of Decoder::Feed. A file that
    // cannot be made now fails as a write does (OnFailure). The exact time
    // is asked for where a time is written: a word that carried no
    // conversion, the end of a burst, an overrun.
    void Feed(bool out, std::uint16_t port, std::uint16_t value, protocol::AccessTime& t) {
        if (!made_) [[unlikely]]
            Make();
        protocol::Event e = decoder_.Feed(out, port, value, t);
        if (e.kind == protocol::Kind::kFifoRead) {
            Word(t);
        } else {
            if (in_burst_) EndBurst(t.Exact());
            if (e.kind == protocol::Kind::kOverrun) Overrun(t.Exact());
        }
    }
    void Feed(bool out, std::uint16_t port, std::uint16_t value, Ns t) {
        protocol::AccessTime at(t);
        Feed(out, port, value, at);
    }

    // Everything out, the headers right; the file stays open. False on a failed write.
    bool Flush();
    // The last flush, and the WAV's comment on a gap (on every way out).
    void Finish();

    bool failed() const { return !failure_.empty(); }
    // One line: which file, what failed.
    const std::string& failure() const { return failure_; }
    // Called once, with failure(), when a write fails mid-run.
    void OnFailure(void (*handler)(const char* message)) { on_failure_ = handler; }

    const protocol::Decoder& decoder() const { return decoder_; }
    // The largest WAV file (default: what a WAV header can count, 4 GiB);
    // before Open.
    void SetWavLimit(std::uint64_t bytes) { wav_limit_ = bytes; }
    // How many samples the board has lost to a full FIFO so far, where the
    // board can tell (called on the main flow only).
    void CountBoardLosses(std::function<std::uint64_t()> lost) { board_lost_ = std::move(lost); }

  private:
    void Make();
    void Word(protocol::AccessTime& t);
    void CsvWord(const protocol::Sample& s, protocol::AccessTime& t);
    void WavWord(const protocol::Sample& s);
    void EndBurst(Ns t);
    void Overrun(Ns t);
    void CheckBoardLosses(Ns t);
    void Gap(const std::string& text);
    bool NextWav(std::string* why);
    void Fail(const std::string& file, int error);
    void FailWith(const std::string& text);

    bool wav_ = false;
    std::string path_;  // as given
    std::string shown_; // as messages show it
    formats::SinkRules rules_;
    std::string stem_; // without ".wav"
    formats::FileSink csv_;
    std::unique_ptr<formats::WavWriter> wav_out_;
    unsigned wav_number_ = 0;
    std::string wav_name_;
    std::uint64_t wav_acquisition_ = 0; // the acquisition the open WAV holds
    protocol::Shape wav_shape_;
    bool wav_has_shape_ = false;
    bool wav_cut_ = false; // a gap: the next paced word starts a new file
    std::string wav_comment_;
    std::uint64_t wav_limit_ = formats::WavWriter::kMaxBytes;

    std::function<std::uint64_t()> board_lost_;
    std::uint64_t board_lost_told_ = 0;

    bool in_burst_ = false;
    bool burst_paced_ = false;
    Ns last_flush_ = 0;
    bool made_ = false;
    bool finished_ = false;
    std::string failure_;
    void (*on_failure_)(const char*) = nullptr;
    protocol::Decoder decoder_;
};

} // namespace qm70::capture
