// Board-library tests speak to a recording bus: the exact port sequence of an
// operation is stated as data, register accesses written as R()/W().
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "recording_bus.h"

namespace qm70::test {

inline std::vector<BusAccess> W(std::uint16_t reg, std::uint16_t value) {
    return {{true, 16, 0x224, value},
            {true, 16, 0x222, std::uint16_t(reg | 0x8000)},
            {false, 16, 0x222, 0}};
}

inline std::vector<BusAccess> R(std::uint16_t reg, std::uint16_t value) {
    return {{true, 16, 0x222, reg}, {false, 16, 0x222, 0}, {false, 16, 0x224, value}};
}

inline std::vector<BusAccess> Seq(std::initializer_list<std::vector<BusAccess>> parts) {
    std::vector<BusAccess> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

inline std::string Text(const std::vector<BusAccess>& accesses) {
    std::string out;
    for (const auto& a : accesses)
        out += ToString(a) + "\n";
    return out;
}

class BoardOnRecordingBus : public ::testing::Test {
  protected:
    void SetUp() override {
        SetBusBackend(&bus);
        SetBaseAddress(0x220);
    }
    void TearDown() override { SetBusBackend(nullptr); }
    std::string Log() const { return Text(bus.log()); }
    RecordingBus bus;
};

} // namespace qm70::test
