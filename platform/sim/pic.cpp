/*
 * Models two cascaded interrupt controllers as bit masks, with each controller caching whether it
 * has a request to deliver. Calls that can alter the pair's state, from device lines, port writes
 * or the CPU's acknowledge, run through one locked helper. It applies the change, passes the
 * slave's output on to the master, then calls the listener if the master's output went from low to
 * high. Reads take the same lock but skip that step.
 */
#include "platform/sim/pic.h"

#include <bit>
#include <cstdio>

namespace qm70::sim {
namespace {

// Priority order is bit order: the lowest set bit is the most urgent; 8 for none.
int Highest(std::uint8_t bits) {
    // With 8 for an empty mask, an idle controller compares as less urgent than inputs 0 to 7, so
    // callers need no special case.
    return bits ? std::countr_zero(bits) : 8;
}

} // namespace

// ---- one controller -----------------------------------------------------------

void Pic8259::Reset() {
    // `input` survives, so a line still high makes no new request until it drops and rises again.
    irr = imr = isr = 0;
    read_isr_ = false;
    init_step_ = 0;
    UpdateOutput();
}

void Pic8259::UpdateOutput() {
    // Strictly less: irr=0x0A with imr=0x02 leaves input 3, which passes over isr=0x10 (4) but not
    // over isr=0x08 (3).
    output_ = Highest(irr & ~imr) < Highest(isr);
}

void Pic8259::SetInput(int pin, bool level) {
    auto bit = static_cast<std::uint8_t>(1u << pin);
    // Must run before `input` is overwritten, since the old level tells an edge from a line that
    // stays high.
    if (level && !(input & bit)) irr |= bit;
    input = level ? input | bit : input & ~bit;
    UpdateOutput();
}

int Pic8259::Acknowledge() {
    int line = Highest(irr & ~imr);
    if (line >= Highest(isr)) return -1;
    irr &= ~(1u << line);
    isr |= 1u << line;
    UpdateOutput();
    return line;
}

void Pic8259::WriteCommand(std::uint8_t value) {
    if (value & 0x10) { // ICW1
        Reset();
        single_ = value & 0x02;
        needs_icw4_ = value & 0x01;
        // Set after Reset, which zeroes the step.
        init_step_ = 2;
        return;
    }
    if (value & 0x08) { // OCW3
        if (value & 0x02) read_isr_ = value & 0x01;
        return;
    }
    switch (value >> 5) { // OCW2
    case 1:
        // For example 0x14 & 0x13 = 0x10: input 2 ends, input 4 stays in service.
        isr &= isr - 1;
        break; // non-specific EOI: the lowest set bit goes
    case 3:
        isr &= ~(1u << (value & 7));
        break;
    default:
        break;
    }
    UpdateOutput();
}

void Pic8259::WriteData(std::uint8_t value) {
    switch (init_step_) {
    case 2:
        vector_base_ = value & 0xF8;
        init_step_ = !single_ ? 3 : needs_icw4_ ? 4 : 0;
        return;
    case 3:
        init_step_ = needs_icw4_ ? 4 : 0;
        return;
    case 4:
        init_step_ = 0;
        return;
    default:
        imr = value;
        UpdateOutput();
    }
}

std::string Pic8259::Dump(const char* name) const {
    char text[64];
    std::snprintf(text, sizeof text, "%s irr=%02x imr=%02x isr=%02x", name, irr, imr, isr);
    return text;
}

// ---- the pair -----------------------------------------------------------------

PicPair::PicPair() {
    Reset(0, 0);
}

template <class F> void PicPair::Change(F&& change) {
    void (*notify)() = nullptr;
    {
        std::lock_guard lock(mutex_);
        bool before = master_.output();
        change();
        Wire();
        // Compared after Wire, so a slave request counts once it reaches the master. A further
        // request while the output is already high calls nobody.
        if (!before && master_.output()) notify = listener_;
    }
    // Outside the lock, because the mutex is not recursive and a listener that queries the pair
    // would deadlock.
    if (notify) notify();
}

void PicPair::Wire() {
    // Acknowledging the slave lowers its output and so this input (unless the IRQ2 pin holds it),
    // which lets a later slave request make a fresh edge.
    master_.SetInput(2, slave_.output() || irq2_pin_);
}

void PicPair::Reset(std::uint8_t master_mask, std::uint8_t slave_mask) {
    Change([&] {
        master_.Reset();
        slave_.Reset();
        // Reset left the step at 0, so this byte is taken as the mask.
        master_.WriteData(master_mask);
        slave_.WriteData(slave_mask);
    });
}

void PicPair::SetLine(int line, bool level) {
    Change([&] {
        if (line == 2)
            irq2_pin_ = level;
        else if (line < 8)
            master_.SetInput(line, level);
        else
            slave_.SetInput(line - 8, level);
    });
}

bool PicPair::InterruptRequested() const {
    std::lock_guard lock(mutex_);
    return master_.output();
}

InterruptAck PicPair::Acknowledge() {
    InterruptAck ack;
    Change([&] {
        int line = master_.Acknowledge();
        if (line < 0) {
            ack = {static_cast<std::uint8_t>(master_.vector_base() + 7), 7, true};
        } else if (line == 2 && slave_.output()) {
            // Never -1 here: the slave's output being high is the same test Acknowledge makes.
            int s = slave_.Acknowledge();
            ack = {static_cast<std::uint8_t>(slave_.vector_base() + s), 8 + s, false};
        } else {
            ack = {static_cast<std::uint8_t>(master_.vector_base() + line), line, false};
        }
    });
    return ack;
}

void PicPair::SetRequestListener(void (*listener)()) {
    std::lock_guard lock(mutex_);
    listener_ = listener;
}

std::uint8_t PicPair::Read(std::uint16_t port) {
    std::lock_guard lock(mutex_);
    // Bit 7 tells 0xA0/0xA1 from 0x20/0x21; bit 0 picks the data port.
    const Pic8259& pic = port & 0x80 ? slave_ : master_;
    return port & 1 ? pic.ReadData() : pic.ReadCommand();
}

void PicPair::Write(std::uint16_t port, std::uint8_t value) {
    Change([&] {
        Pic8259& pic = port & 0x80 ? slave_ : master_;
        if (port & 1)
            pic.WriteData(value);
        else
            pic.WriteCommand(value);
    });
}

std::string PicPair::Dump() const {
    std::lock_guard lock(mutex_);
    return master_.Dump("pic0") + " " + slave_.Dump("pic1");
}

Pic8259 PicPair::master() const {
    std::lock_guard lock(mutex_);
    return master_;
}

Pic8259 PicPair::slave() const {
    std::lock_guard lock(mutex_);
    return slave_;
}

} // namespace qm70::sim
