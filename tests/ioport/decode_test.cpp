// The port instructions as the processor encodes them, decoded.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/ioport/trap.h"

namespace qm70::ioport {
namespace {

struct Encoding {
    const char* name;
    std::vector<std::uint8_t> bytes; // followed by a byte that belongs to the next instruction
    bool out;
    int width;
    int immediate_port;
    int length;
};

TEST(DecodePortInstruction, EveryFormOfInAndOut) {
    const Encoding cases[] = {
        {"in al,dx", {0xEC}, false, 8, -1, 1},
        {"in ax,dx", {0x66, 0xED}, false, 16, -1, 2},
        {"in eax,dx", {0xED}, false, 32, -1, 1},
        {"out dx,al", {0xEE}, true, 8, -1, 1},
        {"out dx,ax", {0x66, 0xEF}, true, 16, -1, 2},
        {"out dx,eax", {0xEF}, true, 32, -1, 1},
        {"in al,0x7a", {0xE4, 0x7A}, false, 8, 0x7A, 2},
        {"in ax,0x7a", {0x66, 0xE5, 0x7A}, false, 16, 0x7A, 3},
        {"in eax,0xff", {0xE5, 0xFF}, false, 32, 0xFF, 2},
        {"out 0x00,al", {0xE6, 0x00}, true, 8, 0x00, 2},
        {"out 0x7a,ax", {0x66, 0xE7, 0x7A}, true, 16, 0x7A, 3},
        {"out 0x7a,eax", {0xE7, 0x7A}, true, 32, 0x7A, 2},
        // The operand-size prefix means nothing to a byte access.
        {"out dx,al with the prefix", {0x66, 0xEE}, true, 8, -1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> code = c.bytes;
        code.push_back(0x90);
        PortInstruction p;
        ASSERT_TRUE(DecodePortInstruction(code.data(), &p));
        EXPECT_EQ(p.out, c.out);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.immediate_port, c.immediate_port);
        EXPECT_EQ(p.length, c.length);
    }
}

TEST(DecodePortInstruction, OtherInstructionsAreNotPortInstructions) {
    const std::vector<std::uint8_t> cases[] = {
        {0x90},             // nop
        {0x66, 0x90},       // the prefix alone does not make one
        {0xE3, 0x00},       // jrcxz, next to the immediate forms
        {0xE8, 0, 0, 0, 0}, // call, between them and the DX forms
        {0xF0, 0x00},       // lock, after them
        {0x6C},             // insb: a string instruction, never emitted for the board
        {0x66, 0x66, 0xED}, // two prefixes
    };
    for (const auto& bytes : cases) {
        PortInstruction p;
        EXPECT_FALSE(DecodePortInstruction(bytes.data(), &p)) << int(bytes[0]);
    }
}

} // namespace
} // namespace qm70::ioport
