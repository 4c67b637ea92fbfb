// A bad machine setting is named in one line on stderr that shows its value
// safely: a terminal prints the line as written, whatever bytes the value
// holds, and a huge value is cut. A file a setting names is shown the same
// way when it cannot be written, only cut later.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "held_port.h"
#include "platform/settings/variables.h"
#include "run_program.h"

namespace qm70::test {
namespace {

struct Refusal {
    const char* program;
    const char* setting;
    std::string value;
    std::string message; // stderr, without the program's name in front
    int exit_code = 2;
};

const std::string kClearScreen = "\x1b[2J";
const std::string kNoDir = "/nonexistent-qm70-dir/";
const std::string kKeysWhy = "': not a key name, wait:N, char:C, break or shot:FILE\n";

const Refusal kRefusals[] = {
    {POLLMODE_PATH, "QM70_KEYS", "up " + kClearScreen + " down",
     "QM70_KEYS: bad token '\\x1B[2J" + kKeysWhy},
    {POLLMODE_PATH, "QM70_KEYS", std::string(5000, 'a'),
     "QM70_KEYS: bad token '" + std::string(60, 'a') + "..." + kKeysWhy},
    {POLLMODE_PATH, "QM70_KEYS", "char:x\x7f", // DEL is not printable either
     "QM70_KEYS: bad token 'char:x\\x7F': char takes exactly one character (a blank is the key "
     "space)\n"},
    {POLLMODE_PATH, "QM70_SIM", "range=" + kClearScreen,
     "QM70_SIM: bad word 'range=\\x1B[2J': range wants a number\n"},
    {POLLMODE_PATH, "QM70_CONSOLE", kClearScreen,
     "QM70_CONSOLE: unknown console '\\x1B[2J' (terminal, stream or screen)\n"},
    {POLLMODE_PATH, "QM70_BUS", "sim\r\n",
     "QM70_BUS: unknown bus 'sim\\x0D\\x0A' (sim, ioport or ioport-check)\n"},
    {SCOPE_PATH, "QM70_GRAPHICS", "\x1b]0;title\x07",
     "QM70_GRAPHICS: unknown graphics card '\\x1B]0;title\\x07' (vga, ega, cga, herc, fail, or "
     "WxH up to 1280x1024)\n"},
    {SCOPE_PATH, "QM70_GRAPHICS", "640x48\xff",
     "QM70_GRAPHICS: unknown graphics card '640x48\\xFF' (vga, ega, cga, herc, fail, or WxH up to "
     "1280x1024)\n"},
    {SCOPE_PATH, "QM70_DISPLAY", "window\nheadless",
     "QM70_DISPLAY: unknown display 'window\\x0Aheadless' (window or headless)\n"},
    {POLLMODE_PATH, "QM70_TRACE", kNoDir + kClearScreen + ".trace",
     "QM70_TRACE: " + kNoDir + "\\x1B[2J.trace: No such file or directory\n"},
    {POLLMODE_PATH, "QM70_TRACE", kNoDir + std::string(300, 'a'),
     "QM70_TRACE: " + kNoDir + std::string(200 - kNoDir.size(), 'a') +
         "...: No such file or directory\n"},
    {FIFOMODE_PATH, "QM70_CAPTURE", kNoDir + "\x1b]0;PWNED\x07" + kClearScreen + "x.csv",
     "QM70_CAPTURE: " + kNoDir + "\\x1B]0;PWNED\\x07\\x1B[2Jx.csv: No such file or directory\n"},
    {FIFOMODE_PATH, "QM70_CAPTURE", kClearScreen + ".txt",
     "QM70_CAPTURE=\\x1B[2J.txt: the file must end in .csv or .wav\n"},
    {POLLMODE_PATH, "QM70_CAPTURE", kClearScreen + ".wav",
     "QM70_CAPTURE=\\x1B[2J.wav: pollmode makes single conversions, which have no sample rate "
     "for a WAV file; capture to a .csv file instead\n"},
    // A shot that cannot be saved is told and the program goes on.
    {SCOPE_PATH, "QM70_KEYS", "shot:" + kNoDir + "\x1b]0;title\x07.png alt-x",
     "shot:" + kNoDir + "\\x1B]0;title\\x07.png: No such file or directory\n", 0},
};

TEST(SettingRefusal, ShowsTheValueEscapedAndCut) {
    for (const Refusal& r : kRefusals) {
        ProgramOptions o;
        o.env["QM70_KEYS"] = "alt-x";
        o.env[r.setting] = r.value;
        ProgramRun run = RunProgram(r.program, o);
        const std::string name =
            std::string(r.program).substr(std::string(r.program).rfind('/') + 1);
        EXPECT_EQ(run.exit_code, r.exit_code) << r.setting << "=" << r.value.substr(0, 80);
        EXPECT_EQ(run.err, name + ": " + r.message) << r.setting;
    }
}

} // namespace
} // namespace qm70::test

namespace qm70::test {
namespace {

// The refusal of each table row's refused value, word for word.
const std::map<std::string, std::string> kMessages = {
    {"QM70_BUS", "QM70_BUS: unknown bus 'bogus' (sim, ioport or ioport-check)\n"},
    {"QM70_SIM", "QM70_SIM: bad word 'bogus': expected key=value\n"},
    {"QM70_CAPTURE", "QM70_CAPTURE=x.txt: the file must end in .csv or .wav\n"},
    {"QM70_CONSOLE", "QM70_CONSOLE: unknown console 'bogus' (terminal, stream or screen)\n"},
    {"QM70_KEYS",
     "QM70_KEYS: bad token 'bogus': not a key name, wait:N, char:C, break or shot:FILE\n"},
    {"QM70_TRACE", "QM70_TRACE: /nonexistent-qm70-dir/t: No such file or directory\n"},
    {"QM70_GRAPHICS", "QM70_GRAPHICS: unknown graphics card 'bogus' (vga, ega, cga, herc, fail, "
                      "or WxH up to 1280x1024)\n"},
    {"QM70_DISPLAY", "QM70_DISPLAY: unknown display 'bogus' (window or headless)\n"},
    {"QM70_WEB",
     "QM70_WEB: 'bogus' is not [ADDR:]PORT (an IP address or localhost, a port 0..65535)\n"},
    {"QM70_WEB_TOKEN",
     "QM70_WEB_TOKEN: a token is 16 to 128 of the characters A-Z a-z 0-9 - . _ ~\n"},
    {"QM70_SCPI",
     "QM70_SCPI: '99999' is not [ADDR:]PORT (an IP address or localhost, a port 0..65535)\n"},
    {"QM70_STREAM",
     "QM70_STREAM: '99999' is not [ADDR:]PORT (an IP address or localhost, a port 0..65535)\n"},
};

// Every program refuses a bad value of every machine setting of the table,
// whether it uses the setting or not, in one line that names it, before it
// touches a port.
TEST(SettingRefusal, EveryProgramRefusesEveryBadSetting) {
    for (const char* program : {POLLMODE_PATH, FIFOMODE_PATH, INTMODE_PATH, SCOPE_PATH}) {
        const std::string name = std::string(program).substr(std::string(program).rfind('/') + 1);
        for (const settings::Variable& v : settings::kVariables) {
            if (v.refused.empty()) continue;
            const std::string variable(v.name);
            ProgramOptions o;
            o.env["QM70_KEYS"] = "alt-x";
            o.env[variable] = v.refused;
            ProgramRun run = RunProgram(program, o);
            EXPECT_EQ(run.exit_code, 2) << name << " " << variable;
            EXPECT_EQ(run.err.rfind(name + ": " + variable, 0), 0u) << run.err;
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
            const auto message = kMessages.find(variable);
            if (message != kMessages.end()) {
                EXPECT_EQ(run.err, name + ": " + message->second);
            }
            for (const auto& e : Events(run.trace))
                EXPECT_EQ(e.rfind("in", 0) == 0 || e.rfind("out", 0) == 0, false)
                    << name << " " << variable << ": " << e;
        }
    }
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A refused start costs no earlier recording: no bad setting of the table,
// and no server's port in use, opens, truncates or creates the capture or
// the trace.
TEST(SettingRefusal, LeavesAnEarlierCaptureAndTraceAsTheyWere) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("qm70-e2e-keep-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string kept_capture = "time_s,channel,input,code,volts\n0.1,0,Normal,100,1\n";
    const std::string kept_trace = "1.000 out16 0x0224 0x0010\n2.000 exit 1\n";
    std::vector<std::pair<std::string, std::string>> refusals;
    for (const settings::Variable& v : settings::kVariables)
        if (!v.refused.empty() && v.name != "QM70_TRACE" && v.name != "QM70_CAPTURE")
            refusals.emplace_back(v.name, v.refused);
    HeldPort held;
    for (const char* server : {"QM70_WEB", "QM70_SCPI", "QM70_STREAM"})
        refusals.emplace_back(server, "127.0.0.1:" + std::to_string(held.port()));
    for (const char* program : {POLLMODE_PATH, FIFOMODE_PATH, INTMODE_PATH, SCOPE_PATH}) {
        for (const auto& [variable, value] : refusals) {
            SCOPED_TRACE(std::string(program) + " " + variable + "=" + value);
            for (const char* ending : {".csv", ".wav"}) {
                const fs::path capture = dir / (std::string("keep") + ending);
                const fs::path trace = dir / "keep.trace";
                std::ofstream(capture, std::ios::binary) << kept_capture;
                std::ofstream(trace, std::ios::binary) << kept_trace;
                ProgramOptions o;
                o.with_trace = false;
                o.env["QM70_KEYS"] = "alt-x";
                o.env["QM70_CAPTURE"] = capture.string();
                o.env["QM70_TRACE"] = trace.string();
                o.env[variable] = value;
                const ProgramRun run = RunProgram(program, o);
                EXPECT_EQ(run.exit_code, 2) << run.err;
                EXPECT_EQ(ReadAll(capture), kept_capture) << ending;
                EXPECT_EQ(ReadAll(trace), kept_trace);
            }
        }
    }
    fs::remove_all(dir);
}

// One case rule for every setting's words: keywords in any case, file names
// as given. A run with its keywords in capitals is the run in lower case.
TEST(SettingWords, AreTheSameInAnyCase) {
    auto run = [](bool capitals) {
        ProgramOptions o;
        o.console_screen = false;
        o.env["QM70_BUS"] = capitals ? "SIM" : "sim";
        o.env["QM70_CONSOLE"] = capitals ? "Screen" : "screen";
        o.env["QM70_SIM"] = capitals ? "CLOCK=Stepped NOISE=0 CH0=DC:1.5 INPUTS=Differential"
                                     : "clock=stepped noise=0 ch0=dc:1.5 inputs=differential";
        o.env["QM70_GRAPHICS"] = capitals ? "VGA" : "vga";
        o.env["QM70_DISPLAY"] = capitals ? "HEADLESS" : "headless";
        o.env["QM70_KEYS"] = capitals ? "WAIT:1 CHAR:x" : "wait:1 char:x";
        return RunProgram(POLLMODE_PATH, o);
    };
    ProgramRun lower = run(false), upper = run(true);
    ASSERT_EQ(lower.exit_code, 1) << lower.err;
    EXPECT_EQ(upper.exit_code, 1) << upper.err;
    EXPECT_EQ(upper.out, lower.out);
    EXPECT_EQ(upper.trace, lower.trace);
}

} // namespace
} // namespace qm70::test
