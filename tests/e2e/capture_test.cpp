// QM70_CAPTURE and chN=file: as a user meets them: the built programs capture
// to CSV and WAV files that other readers accept, on every way out; the
// captured signals play back into the programs; bad captures are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "run_program.h"

namespace qm70::test {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh folder for one test's files.
class CaptureRun : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string name = "qm70-e2e-capture-" + std::to_string(::getpid()) + "-" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name)
            if (c == '/') c = '_';
        dir = fs::temp_directory_path() / name;
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
    }
    std::string File(const std::string& name) const { return (dir / name).string(); }
    // fifomode's WAV capture of `blocks` blocks of the default inputs, as `name`.
    void Record(const std::string& name, int blocks) {
        ProgramOptions o;
        o.args = {"20000"};
        o.env["QM70_SIM"] = "clock=stepped";
        o.env["QM70_KEYS"] = "wait:" + std::to_string(blocks) + " char:x";
        o.env["QM70_CAPTURE"] = File(name);
        ASSERT_EQ(RunProgram(FIFOMODE_PATH, o).exit_code, 1);
    }

    fs::path dir;
};

struct WavSummary {
    bool ok = false;
    unsigned channels = 0, rate = 0;
    unsigned long frames = 0;
    std::string comment, why;
};

// The header and data as Python's standard library reads them (wav_check.py).
WavSummary CheckWav(const std::string& path) {
    WavSummary s;
    std::string command = "python3 " QM70_WAV_CHECK " '" + path + "' 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    std::string out;
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p))
        out += buf;
    int status = p ? ::pclose(p) : -1;
    std::istringstream in(out);
    if (status != 0 || !(in >> s.channels >> s.rate >> s.frames)) {
        s.why = path + ": " + out;
        return s;
    }
    std::getline(in, s.comment);
    std::getline(in, s.comment);
    s.ok = true;
    return s;
}

// Every line of a capture CSV: the header, then five fields a line, the last
// line ended; '#' lines kept apart.
struct CsvFile {
    bool ok = false;
    std::string why;
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> marks;
};

CsvFile ReadCsv(const std::string& path) {
    CsvFile f;
    std::string text = ReadAll(path);
    if (text.rfind("time_s,channel,input,code,volts\n", 0) != 0) {
        f.why = "no header";
        return f;
    }
    if (text.back() != '\n') {
        f.why = "last line cut";
        return f;
    }
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        if (!line.empty() && line[0] == '#') {
            f.marks.push_back(line);
            continue;
        }
        std::vector<std::string> fields;
        std::stringstream ls(line);
        for (std::string field; std::getline(ls, field, ',');)
            fields.push_back(field);
        if (line.back() == ',') fields.push_back("");
        if (fields.size() != 5) {
            f.why = "line of " + std::to_string(fields.size()) + " fields: " + line;
            return f;
        }
        f.rows.push_back(fields);
    }
    f.ok = true;
    return f;
}

// ---- round trip -------------------------------------------------------------

// What pollmode shows per input: "(Normal)  Channel 3" -> mean code, peak-to-peak.
std::map<std::string, std::pair<long, std::string>> PollmodeLines(const ProgramRun& run) {
    std::map<std::string, std::pair<long, std::string>> lines;
    for (const auto& row : run.rows) {
        auto data = row.find(" Data ");
        if (data == std::string::npos) continue;
        lines[row.substr(0, data)] = {std::stol(row.substr(data + 6)),
                                      row.substr(row.find("PP AC ") + 6)};
    }
    return lines;
}

const char* kSignals = "inputs=differential ch0=dc:1.5 ch1=dc:-2.25 ch2=square:2:2000 "
                       "ch3=square:1:3000:0.5 ch4=dc:4.9 ch5=dc:-4.9 ch6=square:0.75:1500:-1 "
                       "ch7=dc:0.0123";
const bool kConstant[8] = {true, true, false, false, true, true, false, true};

class RoundTrip : public CaptureRun, public ::testing::WithParamInterface<const char*> {};

// fifomode captures the inputs; the capture, played back channel for
// channel, gives pollmode the means and peak-to-peak values of the inputs.
TEST_P(RoundTrip, TheCapturePlayedBackGivesPollmodeTheSameFigures) {
    std::string file = File(std::string("cap.") + GetParam());
    ProgramOptions capture;
    capture.args = {"570000"};
    capture.env["QM70_SIM"] = std::string("clock=stepped noise=0 ") + kSignals;
    capture.env["QM70_KEYS"] = "wait:1 char:x";
    capture.env["QM70_CAPTURE"] = file;
    ProgramRun captured = RunProgram(FIFOMODE_PATH, capture);
    ASSERT_EQ(captured.exit_code, 1) << captured.out << captured.err;

    std::string replay = "clock=stepped noise=0 inputs=differential";
    for (int ch = 0; ch < 8; ++ch)
        replay += " ch" + std::to_string(ch) + "=file:" + file + ":" + std::to_string(ch);
    ProgramRun original =
        RunStepped(POLLMODE_PATH, std::string("noise=0 ") + kSignals, {}, "wait:1 char:x");
    ProgramOptions o;
    o.env["QM70_SIM"] = replay;
    o.env["QM70_KEYS"] = "wait:1 char:x";
    ProgramRun played = RunProgram(POLLMODE_PATH, o);
    ASSERT_EQ(played.exit_code, 1) << played.out << played.err;

    auto want = PollmodeLines(original), got = PollmodeLines(played);
    ASSERT_EQ(want.size(), 16u) << original.out;
    ASSERT_EQ(got.size(), 16u) << played.out;
    for (const auto& [input, figures] : want) {
        SCOPED_TRACE(input);
        int ch = input.back() - '0';
        if (kConstant[ch]) {
            EXPECT_LE(std::labs(got[input].first - figures.first), 1);
        }
        EXPECT_EQ(got[input].second, figures.second);
    }
}

INSTANTIATE_TEST_SUITE_P(Capture, RoundTrip, ::testing::Values("csv", "wav"),
                         [](const auto& info) { return std::string(info.param); });

// ---- a recording under the program's feet -------------------------------------

// A recording another process empties while a program plays it: the program
// plays on what it read at start, to the end it would have had.
TEST_F(CaptureRun, ARecordingEmptiedWhilePlayingPlaysOn) {
    ASSERT_NO_FATAL_FAILURE(Record("rec.wav", 2));
    fs::copy_file(File("rec.wav"), File("play.wav"));

    ProgramRun reference =
        RunStepped(FIFOMODE_PATH, "ch0=file:" + File("rec.wav"), {"20000"}, "wait:5 char:x");
    ASSERT_EQ(reference.exit_code, 1) << reference.err;
    // The trace through a pipe holds the program to what the test has read:
    // emptied after a block of words, the file still has four to play.
    ProgramOptions o;
    o.args = {"20000"};
    o.env["QM70_SIM"] = "clock=stepped ch0=file:" + File("play.wav");
    o.env["QM70_KEYS"] = "wait:5 char:x";
    o.trace_pipe = true;
    bool emptied = false;
    o.on_output = [&](const ProgramRun& run) {
        if (emptied || std::count(run.trace.begin(), run.trace.end(), '\n') < 40000) return;
        emptied = ::truncate(File("play.wav").c_str(), 0) == 0;
    };
    ProgramRun run = RunProgram(FIFOMODE_PATH, o);
    EXPECT_TRUE(emptied);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_EQ(run.out, reference.out);
}

// A capture onto the file a channel plays, through any name: refused before
// anything is written or any port touched; the recording stays as it was.
struct OwnSource {
    const char* name;
    const char* capture; // the name the capture gives the recording "play.wav"
};

class CaptureOntoItsSource : public CaptureRun, public ::testing::WithParamInterface<OwnSource> {};

TEST_P(CaptureOntoItsSource, IsRefused) {
    ASSERT_NO_FATAL_FAILURE(Record("play.wav", 1));
    const std::string recording = ReadAll(File("play.wav"));
    fs::create_symlink("play.wav", dir / "link.wav");
    fs::create_hard_link(dir / "play.wav", dir / "hard.wav");

    ProgramOptions o;
    o.args = {"20000"};
    o.env["QM70_SIM"] = "clock=stepped ch3=file:" + File("play.wav");
    o.env["QM70_KEYS"] = "wait:1 char:x";
    o.env["QM70_CAPTURE"] = File(GetParam().capture);
    ProgramRun run = RunProgram(FIFOMODE_PATH, o);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, "fifomode: QM70_CAPTURE: " + File(GetParam().capture) +
                           ": the same file as the recording the simulated board plays (file:" +
                           File("play.wav") + "); capture to another file\n");
    for (const auto& e : Events(run.trace))
        EXPECT_EQ(e.rfind("in", 0) == 0 || e.rfind("out", 0) == 0, false) << e;
    EXPECT_EQ(ReadAll(File("play.wav")), recording);
}

INSTANTIATE_TEST_SUITE_P(Capture, CaptureOntoItsSource,
                         ::testing::Values(OwnSource{"SameName", "play.wav"},
                                           OwnSource{"ThroughALink", "link.wav"},
                                           OwnSource{"AnotherPath", "./play.wav"},
                                           OwnSource{"AHardLink", "hard.wav"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The trace onto the capture or onto the recording a channel plays, through
// any name: refused before either file is touched, which would get the
// trace's lines in the middle of its own.
struct TraceTarget {
    const char* name;
    const char* trace;   // the trace's name
    const char* capture; // the capture's (nullptr: none)
};

class TraceOntoARecording : public CaptureRun, public ::testing::WithParamInterface<TraceTarget> {};

TEST_P(TraceOntoARecording, IsRefusedAndLeavesItAsItWas) {
    ASSERT_NO_FATAL_FAILURE(Record("play.wav", 1));
    const std::string recording = ReadAll(File("play.wav"));
    fs::create_symlink("play.wav", dir / "link.wav");
    const std::string earlier = "time_s,channel,input,code,volts\n0.1,0,Normal,100,1\n";
    { std::ofstream(File("keep.csv")) << earlier; }

    ProgramOptions o;
    o.args = {"20000"};
    o.with_trace = false;
    o.env["QM70_SIM"] = "clock=stepped ch3=file:" + File("play.wav");
    o.env["QM70_KEYS"] = "wait:1 char:x";
    o.env["QM70_TRACE"] = File(GetParam().trace);
    if (GetParam().capture) o.env["QM70_CAPTURE"] = File(GetParam().capture);
    ProgramRun run = RunProgram(FIFOMODE_PATH, o);
    EXPECT_EQ(run.exit_code, 2);
    const std::string what = GetParam().capture
                                 ? "the capture (QM70_CAPTURE=" + File(GetParam().capture) + ")"
                                 : "the recording the simulated board plays (file:" +
                                       File("play.wav") + ")";
    EXPECT_EQ(run.err, "fifomode: QM70_TRACE: " + File(GetParam().trace) + ": the same file as " +
                           what + "; trace to another file\n");
    EXPECT_EQ(ReadAll(File("play.wav")), recording);
    EXPECT_EQ(ReadAll(File("keep.csv")), earlier);
}

INSTANTIATE_TEST_SUITE_P(
    Capture, TraceOntoARecording,
    ::testing::Values(TraceTarget{"TheRecordingThroughALink", "link.wav", nullptr},
                      TraceTarget{"TheCapture", "keep.csv", "keep.csv"},
                      TraceTarget{"TheCaptureByAnotherPath", "./keep.csv", "keep.csv"},
                      TraceTarget{"ACaptureYetToBeMade", "new.csv", "./new.csv"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the CSV against the trace ------------------------------------------------

// The FIFO words the trace shows, in order (folded runs unfolded).
std::vector<long> FifoReads(const ProgramRun& run) {
    std::vector<long> codes;
    for (const auto& e : Events(run.trace)) {
        if (e.rfind("in16 0x0220 0x", 0) != 0) continue;
        long code = std::stol(e.substr(12, 6), nullptr, 16);
        auto x = e.find(" x", 18);
        long n = x == std::string::npos ? 1 : std::stol(e.substr(x + 2));
        codes.insert(codes.end(), std::size_t(n), code);
    }
    return codes;
}

struct TraceCase {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    const char* inputs;
    int range;
    const char* keys;
};

class AgainstTrace : public CaptureRun, public ::testing::WithParamInterface<TraceCase> {};

// Every FIFO read of the trace is a row, in order, with its code; each row's
// channel carries that channel's level, negated in Reverse; its volts are the
// code scaled for the range.
TEST_P(AgainstTrace, RowsAreTheTracesFifoReadsWithTheirChannelsLevels) {
    const TraceCase& c = GetParam();
    const double base = c.range == 3 ? 0.3 : c.range == 2 ? -1.1 : -2.0;
    std::string sim = std::string("inputs=") + c.inputs + " range=" + std::to_string(c.range) +
                      " noise=0 trigger=now";
    for (int ch = 0; ch < 16; ++ch)
        sim += " ch" + std::to_string(ch) + "=dc:" + std::to_string(base + 0.14 * ch);
    ProgramOptions o;
    o.args = c.args;
    o.env["QM70_SIM"] = "clock=stepped " + sim;
    o.env["QM70_KEYS"] = c.keys;
    o.env["QM70_CAPTURE"] = File("c.csv");
    std::string path = c.program == std::string("pollmode")   ? POLLMODE_PATH
                       : c.program == std::string("fifomode") ? FIFOMODE_PATH
                                                              : SCOPE_PATH;
    ProgramRun run = RunProgram(path, o);
    ASSERT_GE(run.exit_code, 0) << run.err;
    CsvFile csv = ReadCsv(File("c.csv"));
    ASSERT_TRUE(csv.ok) << csv.why;
    std::vector<long> reads = FifoReads(run);
    ASSERT_EQ(csv.rows.size(), reads.size());
    const double step = c.range == 2 ? 2.5 / 32767 : c.range == 3 ? 5.0 / 65535 : 5.0 / 32767;
    int without_volts = 0, reverse = 0;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        const auto& r = csv.rows[i];
        SCOPED_TRACE("row " + std::to_string(i) + ": " + r[0] + "," + r[1] + "," + r[2] + "," +
                     r[3] + "," + r[4]);
        ASSERT_EQ(std::stol(r[3]), reads[i]);
        ASSERT_NE(r[1], "");
        if (r[4].empty()) {
            ++without_volts; // read before the program read the range
            continue;
        }
        long code = reads[i];
        if (c.range != 3 && code > 32767) code -= 65536;
        EXPECT_NEAR(std::stod(r[4]), code * step, 1e-6 * std::fabs(code * step) + 1e-9);
        double level = base + 0.14 * std::stoi(r[1]);
        reverse += r[2] == "Reverse";
        EXPECT_NEAR(std::stod(r[4]), r[2] == "Reverse" ? -level : level, 0.51 * step);
    }
    EXPECT_LE(without_volts, 4);
    EXPECT_EQ(reverse > 0,
              c.program == std::string("pollmode") && c.inputs == std::string("differential"));
}

INSTANTIATE_TEST_SUITE_P(
    Capture, AgainstTrace,
    ::testing::Values(
        TraceCase{"PollmodeDifferentialRange1", "pollmode", {}, "differential", 1, "wait:1 char:x"},
        TraceCase{"PollmodeSingleRange2", "pollmode", {}, "single", 2, "wait:1 char:x"},
        TraceCase{"PollmodeSingleRange3", "pollmode", {}, "single", 3, "wait:1 char:x"},
        TraceCase{"FifomodeSingleRange3", "fifomode", {"20000"}, "single", 3, "wait:2 char:x"},
        TraceCase{"FifomodeDifferentialRange2",
                  "fifomode",
                  {"20000"},
                  "differential",
                  2,
                  "wait:1 char:x"},
        TraceCase{"ScopeRange1", "scope", {}, "single", 1, "ins ins alt-x"}),
    [](const auto& info) { return std::string(info.param.name); });

// The capture sits on whatever bus the machine has: through the real ioport
// backend's instructions, trapped, it is the same file as on the simulated bus.
TEST_F(CaptureRun, IsTheSameThroughTheRealInstructions) {
    for (const char* bus : {"sim", "ioport-check"}) {
        ProgramOptions o;
        o.args = {"20000"};
        o.env["QM70_BUS"] = bus;
        o.env["QM70_SIM"] = "clock=stepped noise=0";
        o.env["QM70_KEYS"] = "wait:1 char:x";
        o.env["QM70_CAPTURE"] = File(std::string(bus) + ".csv");
        ProgramRun run = RunProgram(FIFOMODE_PATH, o);
        ASSERT_EQ(run.exit_code, 1) << bus << ": " << run.err;
    }
    std::string sim = ReadAll(File("sim.csv"));
    EXPECT_GT(sim.size(), 100000u);
    EXPECT_EQ(ReadAll(File("ioport-check.csv")), sim);
}

// ---- every way out ------------------------------------------------------------

struct WayOut {
    const char* name;
    const char* program;
    std::vector<std::string> args;
    const char* sim;
    const char* keys;
    const char* file;
    int signal;
    int exit_code;
    const char* mark; // in the CSV's '#' lines or the WAV's comment; "" none
    bool kept = true; // samples in the file (the CSV's may be pollmode's)
};

class WaysOut : public CaptureRun, public ::testing::WithParamInterface<WayOut> {};

TEST_P(WaysOut, LeaveAFileThatDescribesWhatItHolds) {
    const WayOut& w = GetParam();
    ProgramOptions o;
    o.args = w.args;
    o.env["QM70_SIM"] = w.sim;
    o.env["QM70_KEYS"] = w.keys;
    o.env["QM70_CAPTURE"] = File(w.file);
    if (w.signal) {
        o.console_screen = false;
        o.env["QM70_CONSOLE"] = "stream";
        o.signal = w.signal;
        o.signal_after = "Channel 0 Data";
    }
    std::string path = w.program == std::string("fifomode")  ? FIFOMODE_PATH
                       : w.program == std::string("intmode") ? INTMODE_PATH
                                                             : SCOPE_PATH;
    ProgramRun run = RunProgram(path, o);
    EXPECT_EQ(run.exit_code, w.exit_code) << run.out << run.err;
    if (std::string(w.file).find(".wav") != std::string::npos) {
        WavSummary s = CheckWav(File(w.file));
        ASSERT_TRUE(s.ok) << s.why;
        EXPECT_EQ(s.frames > 0, w.kept);
        EXPECT_NE(s.comment.find(w.mark), std::string::npos) << s.comment;
        if (!*w.mark) {
            EXPECT_EQ(s.comment, "");
        }
    } else {
        CsvFile f = ReadCsv(File(w.file));
        ASSERT_TRUE(f.ok) << f.why;
        EXPECT_GT(f.rows.size(), 0u);
        bool marked = false;
        for (const auto& m : f.marks)
            marked |= m.find(w.mark) != std::string::npos;
        EXPECT_EQ(marked || !*w.mark, true);
        if (!*w.mark) {
            EXPECT_TRUE(f.marks.empty());
        }
    }
}

// A machine a million times faster than real time: the program's first look
// already finds a block complete, and the board lost samples long before.
const char* kFarTooFast = "speed=1000000";

// The overrun of a FIFO no larger than a block (stepped clock); the signals
// come on the real clock once the first block is reported, at a rate that
// leaves a loaded machine (or a sanitizer build) far from an overrun.
const char* kLossy = "clock=stepped noise=0 fifo=32000 inputs=single";

INSTANTIATE_TEST_SUITE_P(
    Capture, WaysOut,
    ::testing::Values(
        WayOut{
            "KeyWav", "fifomode", {"20000"}, "clock=stepped", "wait:1 char:x", "k.wav", 0, 1, ""},
        WayOut{"AltXWav", "scope", {}, "clock=stepped", "ins ins alt-x", "a.wav", 0, 0, ""},
        WayOut{"CtrlBreakCsv",
               "fifomode",
               {"20000"},
               "clock=stepped",
               "wait:1 break",
               "b.csv",
               0,
               255,
               ""},
        WayOut{"CtrlBreakScopeWav", "scope", {}, "clock=stepped", "ins break", "b.wav", 0, 255, ""},
        WayOut{"OverrunWav",
               "intmode",
               {"570000"},
               kLossy,
               "wait:20 char:x",
               "o.wav",
               0,
               2,
               "samples may have been lost after frame "},
        WayOut{"OverrunCsv",
               "intmode",
               {"570000"},
               kLossy,
               "wait:20 char:x",
               "o.csv",
               0,
               2,
               "samples may have been lost after conversion "},
        WayOut{"OverrunAtFirstLookCsv",
               "fifomode",
               {"570000"},
               kFarTooFast,
               "wait:20 char:x",
               "f.csv",
               0,
               2,
               "samples may have been lost after conversion 0 "},
        WayOut{"BoardLossAtFirstLookWav",
               "fifomode",
               {"570000"},
               kFarTooFast,
               "wait:20 char:x",
               "f.wav",
               0,
               2,
               "samples lost: the board's FIFO overflowed ",
               false},
        WayOut{"SigtermMidRunWav",
               "fifomode",
               {"100000"},
               "inputs=differential",
               "wait:100000 char:x",
               "t.wav",
               SIGTERM,
               128 + SIGTERM,
               ""},
        WayOut{"SigtermMidRunCsv",
               "fifomode",
               {"100000"},
               "inputs=single",
               "wait:100000 char:x",
               "t.csv",
               SIGTERM,
               128 + SIGTERM,
               ""},
        WayOut{"SighupMidRunWav",
               "intmode",
               {"100000"},
               "inputs=single",
               "wait:100000 char:x",
               "h.wav",
               SIGHUP,
               128 + SIGHUP,
               ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that cannot grow (a file-size limit stands in for a full disk): the
// program ends with exit code 2 and one line that names the file, and the file
// keeps what was written, valid.
TEST_F(CaptureRun, AFullDiskEndsTheProgramAndLeavesAValidFile) {
    for (const char* name : {"full.csv", "full.wav"}) {
        SCOPED_TRACE(name);
        ProgramOptions o;
        o.args = {"-c",
                  std::string("trap '' XFSZ; ulimit -f 300; exec ") + FIFOMODE_PATH + " 570000"};
        o.env["QM70_SIM"] = "clock=stepped";
        o.env["QM70_KEYS"] = "wait:100000 char:x";
        o.env["QM70_CAPTURE"] = File(name);
        o.with_trace = false; // the limit would stop the trace too, which is no capture's fault
        ProgramRun run = RunProgram("/bin/sh", o);
        EXPECT_EQ(run.exit_code, 2) << run.out;
        EXPECT_EQ(run.err, "fifomode: QM70_CAPTURE: " + File(name) + ": File too large\n");
        if (std::string(name).find(".wav") != std::string::npos) {
            WavSummary s = CheckWav(File(name));
            ASSERT_TRUE(s.ok) << s.why;
            EXPECT_GT(s.frames, 0u);
        } else {
            CsvFile f = ReadCsv(File(name));
            ASSERT_TRUE(f.ok) << f.why;
            EXPECT_GT(f.rows.size(), 1000u);
        }
    }
}

// A recording that cannot be played is a bad QM70_SIM word: one line, exit 2,
// no port touched.
TEST_F(CaptureRun, AnUnplayableRecordingIsABadWord) {
    std::ofstream(File("two.wav")) << "RIFF";
    for (const auto& [word, why] : std::vector<std::pair<std::string, std::string>>{
             {"ch3=file:" + File("none.wav"), File("none.wav") + ": No such file or directory"},
             {"ch3=file:" + File("two.wav"),
              File("two.wav") + ": not a WAV file (no RIFF/WAVE header)"}}) {
        ProgramOptions o;
        o.env["QM70_SIM"] = word;
        ProgramRun run = RunProgram(POLLMODE_PATH, o);
        EXPECT_EQ(run.exit_code, 2);
        std::string shown = word.size() > 60 ? word.substr(0, 60) + "..." : word;
        EXPECT_EQ(run.err, "pollmode: QM70_SIM: bad word '" + shown + "': ch3 " + why + "\n");
        for (const auto& e : Events(run.trace))
            EXPECT_EQ(e.rfind("in", 0) == 0 || e.rfind("out", 0) == 0, false) << e;
    }
}

// ---- the decoder on a trace ------------------------------------------------

std::string Output(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p))
        out += buf;
    if (p) ::pclose(p);
    return out;
}

// What measure.sh reads from traces: the scope's records (length, sample
// period, the burst after the start) and intmode's interrupts charged to the
// blocks they announce, none before its block's last word landed.
TEST_F(CaptureRun, TheTraceToolReadsRecordsAndInterrupts) {
    ProgramRun scope = RunStepped(SCOPE_PATH, "", {}, "ins down down right ins alt-x");
    ASSERT_EQ(scope.exit_code, 0) << scope.err;
    std::ofstream(File("scope.trace")) << scope.trace;
    std::istringstream records(
        Output(std::string(QM70_TRACE_TOOL) + " records " + File("scope.trace")));
    std::string heading;
    std::getline(records, heading);
    EXPECT_EQ(heading, "# start_us samples period_ns first_read_us last_read_us");
    double period[2] = {12500, 25000};
    for (int i = 0; i < 2; ++i) {
        double start = 0, first = 0, last = 0, ns = 0;
        long n = 0;
        ASSERT_TRUE(records >> start >> n >> ns >> first >> last) << i;
        EXPECT_EQ(n, 400);
        EXPECT_EQ(ns, period[i]);
        EXPECT_GT(first - start, (n - 1) * ns / 1000); // read once the record is complete
        EXPECT_NEAR(last - first, n - 1, 1.0);         // one read a microsecond
    }
    std::string rest;
    EXPECT_FALSE(records >> rest);

    ProgramRun intmode = RunStepped(INTMODE_PATH, "inputs=differential", {"5000"}, "wait:2 char:x");
    ASSERT_EQ(intmode.exit_code, 1) << intmode.err;
    std::ofstream(File("intmode.trace")) << intmode.trace;
    std::istringstream irqs(
        Output(std::string(QM70_TRACE_TOOL) + " interrupts " + File("intmode.trace")));
    std::getline(irqs, heading);
    EXPECT_EQ(heading, "# irq_us block due_us");
    for (long block = 1; block <= 2; ++block) {
        double at = 0, due = 0;
        long k = 0;
        ASSERT_TRUE(irqs >> at >> k >> due) << block;
        EXPECT_EQ(k, block);
        EXPECT_GE(at, due);
    }
}

// A register write (data port, then the command with the write flag) and a
// register read (the command, then the data port's answer), each after its
// wait for the busy bit, as the board library makes them.
TEST_F(CaptureRun, TheTraceToolListsRegisterAccessesByDirectionAndName) {
    std::ofstream(File("known.trace")) << "0.000 in16 0x0226 0xcafe\n"
                                          "10.000 out16 0x0224 0x0010\n"
                                          "11.000 out16 0x0222 0x8424\n"
                                          "12.000 in16 0x0222 0x8000\n"
                                          "13.000 in16 0x0222 0x0000\n"
                                          "20.000 out16 0x0222 0x002d\n"
                                          "21.000 in16 0x0222 0x8000\n"
                                          "22.000 in16 0x0222 0x0000\n"
                                          "23.000 in16 0x0224 0x0001\n";
    EXPECT_EQ(Output(std::string(QM70_TRACE_TOOL) + " registers " + File("known.trace")),
              "# time_us access register value\n"
              "11.000 write control 0x0010\n"
              "23.000 read range 0x0001\n");
}

// A trace cut short (a full disk, a kill) ends inside a line: the tool leaves
// that line out and says so, so a read cut inside its value ("0x1" of
// 0x1999) is not counted. The trace up to the line before gives the same
// figures.
TEST_F(CaptureRun, TheTraceToolLeavesOutACutLastLine) {
    ProgramRun run = RunStepped(POLLMODE_PATH, "ch0=dc:1", {}, "wait:1 char:x");
    ASSERT_EQ(run.exit_code, 1) << run.err;
    const std::size_t read = run.trace.rfind(" in16 0x0220 0x");
    ASSERT_NE(read, std::string::npos);
    const std::size_t line = run.trace.rfind('\n', read) + 1;
    std::ofstream(File("whole.trace")) << run.trace.substr(0, line);
    std::ofstream(File("cut.trace")) << run.trace.substr(0, read + 16);
    const std::string tool = std::string(QM70_TRACE_TOOL) + " summary ";
    const std::string whole = Output(tool + File("whole.trace"));
    EXPECT_NE(whole.find("\ninterrupts 0 reads "), std::string::npos) << whole;
    EXPECT_EQ(Output(tool + File("cut.trace") + " 2>" + File("cut.err")), whole);
    std::ifstream err(File("cut.err"));
    std::string said;
    std::getline(err, said);
    EXPECT_EQ(said, "qm70-trace: " + File("cut.trace") + ": the last line is cut short, left out: " +
                        run.trace.substr(line, read + 16 - line));
    EXPECT_EQ(Output(std::string(QM70_TRACE_TOOL) + " --version"),
              "qm70-trace (QM70 acquisition suite) " QM70_VERSION "\n");
}

// ---- refusals ---------------------------------------------------------------

struct Refusal {
    const char* name;
    const char* program;
    const char* file; // {dir} is the test's folder
    const char* message;
};

class Refused : public CaptureRun, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refused, BeforeAnyPortIsTouched) {
    auto fill = [this](std::string s) {
        for (std::size_t at; (at = s.find("{dir}")) != std::string::npos;)
            s.replace(at, 5, dir.string());
        return s;
    };
    const Refusal& r = GetParam();
    ProgramOptions o;
    o.env["QM70_CAPTURE"] = fill(r.file);
    std::string path = r.program == std::string("pollmode") ? POLLMODE_PATH : FIFOMODE_PATH;
    ProgramRun run = RunProgram(path, o);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, std::string(r.program) + ": " + fill(r.message) + "\n");
    EXPECT_EQ(run.out, "");
    for (const auto& e : Events(run.trace))
        EXPECT_EQ(e.rfind("in", 0) == 0 || e.rfind("out", 0) == 0, false) << e;
}

INSTANTIATE_TEST_SUITE_P(
    Capture, Refused,
    ::testing::Values(
        Refusal{"UnknownExtension", "fifomode", "{dir}/x.txt",
                "QM70_CAPTURE={dir}/x.txt: the file must end in .csv or .wav"},
        Refusal{"CannotBeCreated", "fifomode", "{dir}/no/such/folder/x.csv",
                "QM70_CAPTURE: {dir}/no/such/folder/x.csv: No such file or directory"},
        Refusal{"PollmodeWav", "pollmode", "{dir}/p.wav",
                "QM70_CAPTURE={dir}/p.wav: pollmode makes single conversions, which have no "
                "sample rate for a WAV file; capture to a .csv file instead"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qm70::test
