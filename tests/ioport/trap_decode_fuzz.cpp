// libFuzzer: the trap's decoder on the bytes at a faulting address. The bytes
// sit at the end of a buffer as long as the longest x86 instruction (15
// bytes), so a read past what any instruction could need is caught; whatever
// it decodes must encode back to the bytes it read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/ioport/trap.h"

namespace {

constexpr std::size_t kLongestInstruction = 15;

// The encoding of `p`, as the processor reads it. The operand-size prefix
// makes a 32-bit access 16-bit and means nothing to an 8-bit one, which may
// carry it all the same.
std::vector<std::uint8_t> Encode(const qm70::ioport::PortInstruction& p, bool prefixed) {
    std::vector<std::uint8_t> bytes;
    if (p.width == 16 || (p.width == 8 && prefixed)) bytes.push_back(0x66);
    std::uint8_t op = p.immediate_port >= 0 ? 0xE4 : 0xEC;
    if (p.out) op |= 0x02;
    if (p.width != 8) op |= 0x01;
    bytes.push_back(op);
    if (p.immediate_port >= 0) bytes.push_back(std::uint8_t(p.immediate_port));
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // What follows an instruction in memory is more code: a no-op here.
    std::vector<std::uint8_t> code(kLongestInstruction, 0x90);
    std::copy_n(data, std::min(size, code.size()), code.begin());
    qm70::ioport::PortInstruction p;
    if (!qm70::ioport::DecodePortInstruction(code.data(), &p)) return 0;
    if (p.width != 8 && p.width != 16 && p.width != 32) __builtin_trap();
    if (p.immediate_port < -1 || p.immediate_port > 0xFF) __builtin_trap();
    const std::vector<std::uint8_t> bytes = Encode(p, code[0] == 0x66);
    if (p.length != int(bytes.size()) || !std::equal(bytes.begin(), bytes.end(), code.begin()))
        __builtin_trap();
    return 0;
}
