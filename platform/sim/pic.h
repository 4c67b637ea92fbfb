// The PC's two 8259A interrupt controllers.
//
// One controller class, two instances; the pair wires the slave's output to
// input 2 of the master, as on the AT. What the model does:
//   - Edge-triggered: a rising edge on an input sets its IRR bit, whatever the
//     mask; the bit stays set until the CPU takes the request, so several edges
//     before that are one held request.
//   - IMR at the odd port (0x21/0xA1), read and written; 1 masks a line.
//   - Fixed priority, input 0 highest. A request goes to the CPU when it is
//     unmasked and of higher priority than everything in service. Through the
//     cascade, lines 8..15 rank where master input 2 does (after 0 and 1,
//     before 3).
//   - Taking a request (Acknowledge) moves its IRR bit to ISR and answers the
//     vector: master base (0x08) + line, slave base (0x70) + line - 8. When the
//     request has gone meanwhile the controller answers its input 7 as a
//     spurious interrupt, with nothing put in service.
//   - Command port (0x20/0xA0): 0x20 non-specific EOI clears the
//     highest-priority ISR bit (nothing in service: ignored); 0x60+n specific
//     EOI clears ISR bit n; other OCW2 commands (rotation) are ignored. OCW3
//     0x0A / 0x0B choose whether the command port reads IRR (the default) or ISR.
//   - ICW1 (a command with bit 4 set) resets the controller (IMR, IRR, ISR
//     cleared; an input must rise again to request) and takes ICW2 (the vector
//     base, low 3 bits ignored), ICW3 (unless ICW1 says single) and ICW4 (if ICW1
//     asks for it) at the odd port; ICW3 and ICW4 are accepted and ignored.
//   - The bus's own IRQ2 pin (a board set to line 2) also drives master input
//     2. When the master takes input 2 and the slave has nothing to offer, the
//     answer is the master's vector for 2 (0x0A) instead of a cascade cycle.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace qm70::sim {

class Pic8259 {
  public:
    explicit Pic8259(std::uint8_t vector_base) : vector_base_(vector_base) {}

    // The registers, by their data-sheet names.
    std::uint8_t irr = 0;   // interrupt request register
    std::uint8_t imr = 0;   // interrupt mask register
    std::uint8_t isr = 0;   // in-service register
    std::uint8_t input = 0; // the levels on IR0..IR7, for edge detection

    void Reset(); // IMR, IRR and ISR cleared; what ICW1 does
    void SetInput(int pin, bool level);
    bool output() const { return output_; }
    std::uint8_t vector_base() const { return vector_base_; }

    // INTA: the input taken (IRR -> ISR), or -1 when nothing may be taken.
    int Acknowledge();

    void WriteCommand(std::uint8_t value);
    void WriteData(std::uint8_t value);
    std::uint8_t ReadCommand() const { return read_isr_ ? isr : irr; }
    std::uint8_t ReadData() const { return imr; }

    std::string Dump(const char* name) const;

  private:
    void UpdateOutput(); // after every change of irr, imr or isr

    std::uint8_t vector_base_;
    bool output_ = false;
    bool read_isr_ = false;
    int init_step_ = 0; // 0: operating; 2, 3, 4: the ICW expected next
    bool single_ = false;
    bool needs_icw4_ = false;
};

struct InterruptAck {
    std::uint8_t vector = 0;
    int line = 0;          // 0..15
    bool spurious = false; // nothing was put in service
};

// The pair as the machine has it: lines 0..15, ports 0x20/0x21/0xA0/0xA1.
// Thread-safe: every call takes the pair's own lock.
class PicPair {
  public:
    PicPair();

    static bool Decodes(std::uint16_t port) {
        return port == 0x20 || port == 0x21 || port == 0xA0 || port == 0xA1;
    }

    // Power-on state as the BIOS leaves it: both controllers initialised, these masks.
    void Reset(std::uint8_t master_mask, std::uint8_t slave_mask);

    // A device drives interrupt line 0..15 to `level`.
    void SetLine(int line, bool level);

    // For the CPU: is an interrupt requested (the master's INT output)?
    bool InterruptRequested() const;
    // For the CPU: the interrupt acknowledge cycle(s).
    InterruptAck Acknowledge();
    // Called when the request to the CPU rises, after the pair's lock is
    // released but possibly under the caller's (the machine's) lock: post and
    // return; do not call back into the machine.
    void SetRequestListener(void (*listener)());

    std::uint8_t Read(std::uint16_t port);
    void Write(std::uint16_t port, std::uint8_t value);

    std::string Dump() const;
    // Copies, for tests and dumps.
    Pic8259 master() const;
    Pic8259 slave() const;

  private:
    void Wire(); // slave output and the IRQ2 pin to master input 2
    template <class F> void Change(F&& change);

    mutable std::mutex mutex_;
    Pic8259 master_{0x08};
    Pic8259 slave_{0x70};
    bool irq2_pin_ = false;
    void (*listener_)() = nullptr;
};

} // namespace qm70::sim
