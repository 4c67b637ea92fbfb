// libFuzzer target: any bytes as one program message (a line) give an answer
// that is empty or one line ended by '\n' (blocks aside), and leave the
// error queue within its bound.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/scpi/commands.h"
#include "quiet_program.h"

namespace {

// Its keys are done at once; it shows a text screen.
struct Quiet final : qm70::QuietProgram {
    std::string Name() override { return "fifomode"; }
    qm70::remote::Ticket PostKey(std::string_view token, std::string* why) override {
        if (token.size() > 8) {
            *why = "no such key";
            return 0;
        }
        return 1;
    }
    // No acquisition ever comes: a :DIGitize's wait ends as at a program's end
    // (after its first look) instead of waiting for ever.
    std::optional<int> ExitCode() override { return 0; }
    std::shared_ptr<const qm70::remote::Snapshot> LatestScreen() override {
        static const auto screen = qm70::TextSnapshot({"row", "row", "row"});
        return screen;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Quiet program;
    static qm70::waveform::Latest latest;
    static qm70::scpi::Instrument instrument(program, latest, "0.1");
    static bool published = [] {
        qm70::waveform::Acquisition& a = latest.Back();
        a.words = {1, 2, 0x8000};
        a.range_known = true;
        a.range = 1;
        latest.Publish();
        return true;
    }();
    (void)published;
    std::string_view message(reinterpret_cast<const char*>(data), size);
    std::string answer;
    instrument.Execute(message, &answer);
    if (!answer.empty() && answer.back() != '\n') std::abort();
    if (instrument.status().ErrorCount() > qm70::scpi::Status::kQueueLength) std::abort();
    return 0;
}
