// The instrument's status as IEEE 488.2 and SCPI keep it: the error queue,
// the standard event status register (*ESR?) with its enable mask (*ESE),
// and the status byte (*STB?) with its service request enable mask (*SRE).
//
//   event status bits: 0 operation complete (*OPC), 2 query error (-4xx),
//   3 device-dependent error (-3xx), 4 execution error (-2xx),
//   5 command error (-1xx)
//   status byte bits:  2 the error queue is not empty, 5 an enabled event
//   status bit is set, 6 an enabled status byte bit is set
//
// The queue keeps the oldest errors: past its length the newest one becomes
// -350 "Queue overflow", as the standard has it.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace qm70::scpi {

class Status {
  public:
    static constexpr std::size_t kQueueLength = 32;
    static constexpr unsigned kOperationComplete = 1u << 0;
    static constexpr unsigned kQueryError = 1u << 2;
    static constexpr unsigned kDeviceError = 1u << 3;
    static constexpr unsigned kExecutionError = 1u << 4;
    static constexpr unsigned kCommandError = 1u << 5;
    static constexpr unsigned kErrorQueueBit = 1u << 2;
    static constexpr unsigned kEventSummaryBit = 1u << 5;
    static constexpr unsigned kServiceBit = 1u << 6;

    // Queues `code` (errors.h) with an optional note after its standard text
    // (shown only as printable ASCII, at most 60 characters).
    void Error(int code, std::string_view note = {});
    // The oldest error as SYSTem:ERRor? answers it, taken off the queue:
    // -113,"Undefined header" or 0,"No error".
    std::string NextError();
    std::size_t ErrorCount() const { return errors_.size(); }

    void SetEvent(unsigned bits) { events_ |= bits & 0xFF; }
    unsigned TakeEvents(); // *ESR?: read and cleared
    unsigned StatusByte() const;
    void SetEventEnable(unsigned mask) { event_enable_ = mask & 0xFF; }
    unsigned event_enable() const { return event_enable_; }
    void SetServiceEnable(unsigned mask) { service_enable_ = mask & 0xBF; }
    unsigned service_enable() const { return service_enable_; }
    // *CLS: the queue and the event register emptied.
    void Clear();

  private:
    std::deque<std::string> errors_;
    unsigned events_ = 0;
    unsigned event_enable_ = 0;
    unsigned service_enable_ = 0;
};

} // namespace qm70::scpi
