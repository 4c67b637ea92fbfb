// The trace and a capture into a FIFO, as live processing wants them: with a
// reader they are written as the program goes, the same lines a file gets;
// with none the program refuses at once instead of waiting. A WAV capture,
// whose header is rewritten, refuses a pipe either way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "run_program.h"

namespace qm70::test {
namespace {

namespace fs = std::filesystem;

// A FIFO and a reader that takes all the program writes into it. A second
// writer of its own keeps the reader from seeing an end before the program
// has opened the FIFO.
class Fifo {
  public:
    explicit Fifo(const fs::path& path) {
        ::mkfifo(path.c_str(), 0600);
        read_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        hold_ = ::open(path.c_str(), O_WRONLY);
        ::fcntl(read_, F_SETFL, ::fcntl(read_, F_GETFL) & ~O_NONBLOCK);
        reader_ = std::thread([this] {
            char buf[65536];
            for (ssize_t got; (got = ::read(read_, buf, sizeof buf)) > 0;)
                text_.append(buf, std::size_t(got));
        });
    }
    ~Fifo() {
        if (reader_.joinable()) Text();
    }
    // Everything written, once the program has ended.
    const std::string& Text() {
        ::close(hold_);
        reader_.join();
        ::close(read_);
        return text_;
    }

  private:
    int read_ = -1, hold_ = -1;
    std::thread reader_;
    std::string text_;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class PipeOutput : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("qm70-e2e-pipe-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // fifomode on the stepped clock for two blocks, `setting` naming `file`.
    ProgramRun Run(const char* setting, const fs::path& file) {
        ProgramOptions o;
        o.args = {"20000"};
        o.env["QM70_SIM"] = "clock=stepped";
        o.env["QM70_KEYS"] = "wait:2 char:x";
        o.env[setting] = file.string();
        if (std::string(setting) == "QM70_TRACE") o.with_trace = false;
        o.timeout_seconds = 30; // a program that waits for a reader fails here
        return RunProgram(FIFOMODE_PATH, o);
    }

    fs::path dir;
};

TEST_F(PipeOutput, WithAReaderGetsWhatAFileGets) {
    for (const char* setting : {"QM70_CAPTURE", "QM70_TRACE"}) {
        SCOPED_TRACE(setting);
        ProgramRun to_file = Run(setting, dir / "file.csv");
        ASSERT_EQ(to_file.exit_code, 1) << to_file.err;
        Fifo fifo(dir / "pipe.csv");
        ProgramRun to_pipe = Run(setting, dir / "pipe.csv");
        EXPECT_EQ(to_pipe.exit_code, 1) << to_pipe.err;
        const std::string& text = fifo.Text();
        EXPECT_GT(text.size(), 100000u);
        EXPECT_EQ(text, ReadAll(dir / "file.csv"));
        fs::remove(dir / "file.csv");
        fs::remove(dir / "pipe.csv");
    }
}

struct Refusal {
    const char* name;
    const char* setting;
    const char* file;
    bool reader;
    const char* why;
};

class PipeRefused : public PipeOutput, public ::testing::WithParamInterface<Refusal> {};

TEST_P(PipeRefused, AtOnceInOneLine) {
    const Refusal& r = GetParam();
    std::unique_ptr<Fifo> reader;
    if (r.reader)
        reader = std::make_unique<Fifo>(dir / r.file);
    else
        ::mkfifo((dir / r.file).c_str(), 0600);
    ProgramRun run = Run(r.setting, dir / r.file);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, std::string("fifomode: ") + r.setting + ": " + (dir / r.file).string() +
                           ": " + r.why + "\n");
    EXPECT_EQ(run.out, "");
    if (reader) {
        EXPECT_EQ(reader->Text(), "");
    }
}

const char* kNoReader = "a pipe with no reader (start the reader first)";
const char* kNoSeek = "not a file that can seek (a pipe or a terminal), which a WAV file needs: "
                      "its header is rewritten as it grows; capture to a .csv file to stream";

INSTANTIATE_TEST_SUITE_P(
    Pipe, PipeRefused,
    ::testing::Values(Refusal{"CsvCaptureWithoutReader", "QM70_CAPTURE", "p.csv", false, kNoReader},
                      Refusal{"TraceWithoutReader", "QM70_TRACE", "p.trace", false, kNoReader},
                      Refusal{"WavCaptureWithoutReader", "QM70_CAPTURE", "p.wav", false, kNoSeek},
                      Refusal{"WavCaptureWithReader", "QM70_CAPTURE", "p.wav", true, kNoSeek}),
    [](const auto& info) { return std::string(info.param.name); });

// A FIFO whose reader takes its first `bytes` and leaves: every write after
// that finds no reader.
class LeavingReader {
  public:
    LeavingReader(const fs::path& path, std::size_t bytes) {
        ::mkfifo(path.c_str(), 0600);
        // Neither end is the program's: a read end it inherited would be a
        // reader that never leaves.
        int read_end = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        int hold = ::open(path.c_str(), O_WRONLY | O_CLOEXEC); // no end before the program's
        ::fcntl(read_end, F_SETFL, ::fcntl(read_end, F_GETFL) & ~O_NONBLOCK);
        reader_ = std::thread([this, read_end, hold, bytes] {
            char buf[512];
            for (ssize_t got; text_.size() < bytes && (got = ::read(read_end, buf, sizeof buf)) > 0;)
                text_.append(buf, std::size_t(got));
            ::close(hold);
            ::close(read_end);
        });
    }
    ~LeavingReader() { Text(); }
    const std::string& Text() {
        if (reader_.joinable()) reader_.join();
        return text_;
    }

  private:
    std::thread reader_;
    std::string text_;
};

// The capture's or the trace's reader leaves while intmode runs: a write that
// failed, whatever thread met it. The program ends in order with exit code 2
// and one line naming the file; the vector is put back and the screen dumped,
// and a trace still writable ends with the exit line.
TEST_F(PipeOutput, ReaderThatLeavesIsAFailedWrite) {
    for (const char* setting : {"QM70_CAPTURE", "QM70_TRACE"}) {
        SCOPED_TRACE(setting);
        const fs::path fifo = dir / (std::string(setting) == "QM70_TRACE" ? "t.fifo" : "c.csv");
        LeavingReader reader(fifo, 3000);
        ProgramOptions o;
        o.args = {"5000", "5"};
        o.env["QM70_SIM"] = "clock=stepped noise=0 inputs=differential";
        o.env["QM70_KEYS"] = "wait:100000 char:x"; // runs until the pipe breaks
        o.env[setting] = fifo.string();
        o.with_trace = std::string(setting) != "QM70_TRACE";
        o.timeout_seconds = 60;
        ProgramRun run = RunProgram(INTMODE_PATH, o);
        EXPECT_EQ(run.exit_code, 2) << run.err;
        EXPECT_EQ(run.err,
                  "intmode: " + std::string(setting) + ": " + fifo.string() + ": Broken pipe\n");
        EXPECT_EQ(run.rows.size(), 25u) << "the screen is dumped at the end";
        EXPECT_GE(reader.Text().size(), 3000u);
        if (o.with_trace) {
            auto events = Events(run.trace);
            std::size_t set = Find(events, "setvect 0x0d");
            EXPECT_LT(Find(events, "setvect 0x0d", set + 1), events.size()) << "put back";
            ASSERT_FALSE(events.empty());
            EXPECT_EQ(events.back(), "exit 2");
        }
        fs::remove(fifo);
    }
}

} // namespace
} // namespace qm70::test
