// The board library driving the simulated machine (stepped clock) through a
// capture tap, as a program under QM70_CAPTURE does; the capture's files are
// read back from a fresh folder.
#pragma once

#include <algorithm>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/board.h"
#include "platform/bus/backend.h"
#include "platform/bus/bus.h"
#include "platform/capture/capture.h"
#include "platform/tap/bus_tap.h"
#include "platform/clock/clock.h"
#include "platform/sim/machine.h"

namespace qm70::capture::test {

inline std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line); // the header
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (;;) {
            std::size_t comma = line.find(',', start);
            fields.push_back(line.substr(start, comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        rows.push_back(fields);
    }
    return rows;
}

class CaptureOnModel : public ::testing::Test {
  protected:
    // `sim` goes after "clock=stepped noise=0".
    void Start(const std::string& sim, const std::string& file, bool paced = true) {
        // One folder, not a folder in a folder: a parameterised test's name
        // has a slash in it.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '-');
        dir = std::filesystem::temp_directory_path() /
              ("qm70-capture-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::string error;
        machine = sim::CreateMachine(("clock=stepped noise=0 " + sim).c_str(), &error);
        ASSERT_TRUE(machine) << error;
        if (wav_limit) capture.SetWavLimit(wav_limit);
        ASSERT_TRUE(capture.Open((dir / file).string(), "test", paced, &error)) << error;
        tap = std::make_unique<tap::BusTap>(*machine, machine->clock());
        tap->Show(tap::Listener::kCapture, tap::Sink::Of(capture));
        SetMachineClock(&machine->clock());
        SetBusBackend(tap.get());
        SetBaseAddress(0x220);
    }
    void TearDown() override {
        SetBusBackend(nullptr);
        SetMachineClock(nullptr);
        std::filesystem::remove_all(dir);
    }
    void Wait(SimNs ns) { machine->clock().WaitUntil(machine->clock().Now() + ns); }

    std::uint64_t wav_limit = 0; // 0: the default
    std::filesystem::path dir;
    std::unique_ptr<sim::Machine> machine;
    Capture capture;
    std::unique_ptr<tap::BusTap> tap;
};

} // namespace qm70::capture::test
