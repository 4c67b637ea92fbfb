/*
 * Executes SCPI messages against a running program and its acquisitions. Execute splits a message
 * into units, finds each unit's row in the command table, calls that row's handler and joins the
 * query answers into one line. Handlers that change something post a key, a setting or a trigger
 * change and keep its ticket; Wait blocks on the pending work, and Settle turns finished work into
 * status events, errors or a kept acquisition. Waveform queries and record measurements share the
 * acquisition that Held returns, so the units of a message can describe the same data. Failures go
 * to the status queue, where the client has to ask for them.
 */
#include "platform/scpi/commands.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/protocol/decoder.h"
#include "platform/scpi/errors.h"
#include "platform/scpi/header.h"
#include "platform/scpi/running_program.h"
#include "platform/settings/words.h"
#include "platform/textcon/number_format.h"

namespace qm70::scpi {
namespace {

using Kind = Parameter::Kind;
using remote::Quantity;

// Plain integers, because the quantity is an int template argument of SetSetting and SettingQuery;
// SettingOf compares it with the quantity of each declared setting.
constexpr int kMode = int(Quantity::kAcquireMode);
constexpr int kVoltsPerDiv = int(Quantity::kVerticalScale);
constexpr int kTimePerDiv = int(Quantity::kTimebaseScale);
constexpr int kPoints = int(Quantity::kPoints);
constexpr int kVertOffset = int(Quantity::kVerticalPosition);
constexpr int kHorzOffset = int(Quantity::kTimebasePosition);
constexpr int kChannelNumber = int(Quantity::kChannel);

// What :MEASure measures.
enum Figure : int { kAverage, kPeakToPeak, kMaximum, kMinimum, kMeanCode, kFrequency };

} // namespace

// The instrument's every command. A query and its setting are two rows; a
// command that waits for the program says kMayWait.
std::span<const Instrument::Row> Instrument::Table() {
    // A row's position is its identity: Patterns() is built in this order, and the number RowOf
    // finds there indexes this table. MayWait reads the kMayWait mark, so a handler that comes to
    // call Wait, directly or through StateNow or AwaitPosted, needs the mark on its row.
    static const Row rows[] = {
        {"*IDN?", &Instrument::Idn},
        {"*RST", &Instrument::Rst, kMayWait},
        {"*CLS", &Instrument::Cls},
        {"*OPC", &Instrument::Opc},
        {"*OPC?", &Instrument::OpcQuery, kMayWait},
        {"*WAI", &Instrument::Wai, kMayWait},
        {"*ESR?", &Instrument::EsrQuery},
        {"*ESE", &Instrument::Ese},
        {"*ESE?", &Instrument::EseQuery},
        {"*STB?", &Instrument::StbQuery},
        {"*SRE", &Instrument::Sre},
        {"*SRE?", &Instrument::SreQuery},
        {"*TST?", &Instrument::TstQuery},
        {"SYSTem:ERRor[:NEXT]?", &Instrument::ErrorQuery},
        {"SYSTem:ERRor:COUNt?", &Instrument::ErrorCountQuery},
        {"SYSTem:VERSion?", &Instrument::VersionQuery},
        {"KEY", &Instrument::Key},
        {"SINGle", &Instrument::Single},
        {"DIGitize", &Instrument::Digitize},
        {"DISPlay:DATA?", &Instrument::DisplayData, kMayWait},
        {"DISPlay:TEXT?", &Instrument::DisplayText, kMayWait},
        {"WAVeform:FORMat", &Instrument::Format},
        {"WAVeform:FORMat?", &Instrument::FormatQuery},
        {"WAVeform:DATA?", &Instrument::Data},
        {"WAVeform:PREamble?", &Instrument::Preamble},
        {"WAVeform:COUNt?", &Instrument::Count},
        {"WAVeform:POINts?", &Instrument::Points},
        {"*LRN?", &Instrument::Learn, kMayWait},
        {"ACQuire:MODE", &Instrument::SetSetting<kMode>, kMayWait},
        {"ACQuire:MODE?", &Instrument::SettingQuery<kMode>, kMayWait},
        {"CHANnel:SCALe", &Instrument::SetSetting<kVoltsPerDiv>, kMayWait},
        {"CHANnel:SCALe?", &Instrument::SettingQuery<kVoltsPerDiv>, kMayWait},
        {"TIMebase:SCALe", &Instrument::SetSetting<kTimePerDiv>, kMayWait},
        {"TIMebase:SCALe?", &Instrument::SettingQuery<kTimePerDiv>, kMayWait},
        {"ACQuire:POINts", &Instrument::SetSetting<kPoints>, kMayWait},
        {"ACQuire:POINts?", &Instrument::SettingQuery<kPoints>, kMayWait},
        {"CHANnel:POSition", &Instrument::SetSetting<kVertOffset>, kMayWait},
        {"CHANnel:POSition?", &Instrument::SettingQuery<kVertOffset>, kMayWait},
        {"TIMebase:POSition", &Instrument::SetSetting<kHorzOffset>, kMayWait},
        {"TIMebase:POSition?", &Instrument::SettingQuery<kHorzOffset>, kMayWait},
        {"CHANnel:NUMBer", &Instrument::SetSetting<kChannelNumber>, kMayWait},
        {"CHANnel:NUMBer?", &Instrument::SettingQuery<kChannelNumber>, kMayWait},
        {"ACQuire:SRATe?", &Instrument::RateQuery, kMayWait},
        {"ACQuire:CHANnels?", &Instrument::ChannelsQuery},
        {"MEASure:VAVerage?", &Instrument::Measure<kAverage>, kMayWait},
        {"MEASure:VPP?", &Instrument::Measure<kPeakToPeak>, kMayWait},
        {"MEASure:VMAX?", &Instrument::Measure<kMaximum>, kMayWait},
        {"MEASure:VMIN?", &Instrument::Measure<kMinimum>, kMayWait},
        {"MEASure:CODE?", &Instrument::Measure<kMeanCode>, kMayWait},
        {"MEASure:FREQuency?", &Instrument::Measure<kFrequency>, kMayWait},
        {"TRIGger:LEVel", &Instrument::TriggerLevel, kMayWait},
        {"TRIGger:LEVel?", &Instrument::TriggerLevelQuery},
        {"TRIGger:SLOPe", &Instrument::TriggerSlope, kMayWait},
        {"TRIGger:SLOPe?", &Instrument::TriggerSlopeQuery},
        {"TRIGger:SWEep", &Instrument::TriggerSweep, kMayWait},
        {"TRIGger:SWEep?", &Instrument::TriggerSweepQuery},
        {"TRIGger:SWEep:AUTO", &Instrument::TriggerAuto, kMayWait},
        {"TRIGger:SWEep:AUTO?", &Instrument::TriggerAutoQuery},
    };
    return rows;
}

namespace {

const std::vector<HeaderPattern>& Patterns() {
    // Built once, on first use, and never freed, so the patterns remain usable even while static
    // objects are being destroyed at exit.
    static const auto* patterns = [] {
        auto* p = new std::vector<HeaderPattern>;
        for (const std::string& header : Instrument::Headers())
            p->emplace_back(header);
        return p;
    }();
    return *patterns;
}

// The row of the table that names `unit`; Patterns().size() when none does.
std::size_t RowOf(const Unit& unit) {
    const std::vector<HeaderPattern>& patterns = Patterns();
    std::size_t row = 0;
    // The first matching row wins, so with two patterns that accept the same header the later one
    // would never be reached.
    while (row < patterns.size() && !patterns[row].Matches(unit))
        ++row;
    return row;
}

// The header as a note for the error queue: "WAV:DATAX?".
std::string Written(const Unit& unit) {
    std::string text = unit.common ? "*" : "";
    for (std::size_t i = 0; i < unit.nodes.size(); ++i) {
        if (i && !unit.common) text += ':';
        text += unit.nodes[i];
    }
    return unit.query ? text + "?" : text;
}

// Character data against a mnemonic of the manual ("ASCii": ASC or ASCII).
bool Is(const Parameter& p, std::string_view mnemonic) {
    return p.kind == Kind::kCharacter && IsMnemonic(p.text, mnemonic);
}

// A quote inside the text is doubled, the SCPI way to carry one in a string: a"b goes out as
// "a""b".
std::string Quoted(std::string_view text) {
    std::string q = "\"";
    for (char c : text) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + '"';
}

// A definite-length block: #, the digit count, the length, the bytes.
void PutBlock(std::string_view bytes, std::string* out) {
    // 1234 bytes are announced as #41234 and an empty block is #10. The digit count is itself one
    // digit, so the form holds for lengths of up to nine digits.
    std::string length = std::to_string(bytes.size());
    *out += '#';
    *out += char('0' + length.size());
    *out += length;
    out->append(bytes);
}

template <typename T> void PutShortest(T value, std::string* out) {
    // to_chars without a precision writes the fewest digits that read back as the same value, so
    // what *LRN? reports loses nothing when sent again. It ignores the locale, and 32 characters
    // hold any double in this form.
    char text[32];
    auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out->append(text, end);
}

// Nanoseconds as seconds with nine decimals, as the capture writes its times.
void PutSeconds(std::int64_t ns, std::string* out) {
    char text[40];
    // Negating the smallest int64 would overflow, so 1 is added before the negation and again
    // after it: -1500000000 gives 1499999999 + 1, printed as -1.500000000. The sign is printed
    // apart from the digits because -0.5 s has a whole part of 0, which could not carry it.
    std::uint64_t magnitude = ns < 0 ? std::uint64_t(-(ns + 1)) + 1 : std::uint64_t(ns);
    std::snprintf(text, sizeof text, "%s%llu.%09llu", ns < 0 ? "-" : "",
                  static_cast<unsigned long long>(magnitude / 1'000'000'000u),
                  static_cast<unsigned long long>(magnitude % 1'000'000'000u));
    *out += text;
}

// The mnemonics of :ACQuire:MODE, each the program's word for its mode in
// SCPI's letter case.
constexpr const char* kModeMnemonics[] = {"MANual", "SINGle", "AUTO", "NORMal"};

// The mnemonic of a program's word, or nullptr.
const char* MnemonicOf(std::string_view word) {
    for (const char* m : kModeMnemonics)
        if (settings::SameWord(m, word)) return m;
    // Callers must handle the null: PutSettingValue and SetSetting's error text then use the
    // program's own word instead.
    return nullptr;
}

// Each setting's command, as *LRN? writes it.
const char* ShortHeader(Quantity q) {
    // The leading colon starts each header at the root of the command tree. Without it, a header
    // after a semicolon in *LRN?'s line would be read relative to the one before.
    switch (q) {
    case Quantity::kAcquireMode:
        return ":ACQ:MODE";
    case Quantity::kVerticalScale:
        return ":CHAN:SCAL";
    case Quantity::kTimebaseScale:
        return ":TIM:SCAL";
    case Quantity::kPoints:
        return ":ACQ:POIN";
    case Quantity::kVerticalPosition:
        return ":CHAN:POS";
    case Quantity::kTimebasePosition:
        return ":TIM:POS";
    case Quantity::kChannel:
        break;
    }
    return ":CHAN:NUMB";
}

// A setting's value as its query answers it: the entry in SI units, the
// word's mnemonic in its short form, or the number.
void PutSettingValue(const remote::Setting& s, int value, std::string* out) {
    // The tables start at the setting's first index: with first at 2, a value of 5 is entry 3. An
    // index outside the table falls through to the plain number instead of reading past the end.
    const int at = value - s.first;
    if (s.indexed && at >= 0 && std::size_t(at) < s.entries.size())
        PutShortest(s.entries[std::size_t(at)], out);
    else if (s.indexed && at >= 0 && std::size_t(at) < s.words.size())
        *out += ShortForm(MnemonicOf(s.words[std::size_t(at)]) ? MnemonicOf(s.words[std::size_t(at)])
                                                                : s.words[std::size_t(at)].c_str());
    else
        *out += std::to_string(value);
}

// The scan list the words cycle through, quoted: "0:NORMAL 1:NORMAL".
void PutScanList(const waveform::Acquisition& a, std::string* out) {
    *out += '"';
    for (unsigned i = 0; i < a.entries; ++i) {
        // An entry packs the mode in its high byte and the channel in its low byte: 0x0103 is
        // channel 3 with mode byte 1. A mode without a name is written as a question mark.
        const char* mode = protocol::ModeName(std::uint8_t(a.entry[i] >> 8));
        if (i) *out += ' ';
        *out += std::to_string(a.entry[i] & 0xFF);
        *out += ':';
        *out += mode ? mode : "?";
    }
    *out += '"';
}

const char* KindName(waveform::Kind kind) {
    switch (kind) {
    case waveform::Kind::kRecord:
        return "RECORD";
    case waveform::Kind::kBlock:
        return "BLOCK";
    case waveform::Kind::kChannel:
        return "CHANNEL";
    }
    return "?";
}

} // namespace

// A null board is allowed and stands for a real one; the trigger commands then answer with an
// error through Board().
Instrument::Instrument(remote::ProgramLink& program, waveform::Latest& acquisitions,
                       std::string version, BoardLink* board)
    : program_(program), board_(board), acquisitions_(acquisitions), version_(std::move(version)) {}

std::vector<std::string> Instrument::Headers() {
    std::vector<std::string> headers;
    for (const Row& row : Table())
        headers.emplace_back(row.header);
    return headers;
}

bool Instrument::MayWait(std::string_view message) {
    // Parses the message without executing it. A syntax error ends the scan just as it ends
    // Execute, so only units that would be reached count: "*IDN?;*WAI" may wait, while an unknown
    // header placed before *WAI gives false.
    MessageReader reader(message);
    Unit unit;
    ParseError error;
    while (reader.Next(&unit, &error)) {
        const std::size_t row = RowOf(unit);
        // An unknown header ends the message's execution there.
        if (row == Patterns().size()) return false;
        if (Table()[row].waits == kMayWait) return true;
    }
    return false;
}

void Instrument::Execute(std::string_view message, std::string* answer) {
    // Work that finished since the last message is accounted for first, so its events and errors
    // are in place before any unit runs.
    Settle();
    // An acquisition fetched by a query is held for one message only, so that the next message
    // sees newer data. One fetched for :SINGle or :DIGitize has keep_held_ set and stays for the
    // following messages too.
    holding_ = keep_held_;
    MessageReader reader(message);
    Unit unit;
    ParseError error;
    bool answered = false;
    while (reader.Next(&unit, &error)) {
        const std::size_t row = RowOf(unit);
        if (row == Patterns().size()) {
            // The rest of the message is not executed.
            status_.Error(kUndefinedHeader, Written(unit));
            break;
        }
        // Each unit gets an empty string of its own, which is why handlers may either assign or
        // append to it.
        std::string response;
        (this->*Table()[row].action)(unit, &response);
        // A query that failed without text adds no separator either: if the second of three
        // queries fails so, the answer is "first;third". The reason is in the error queue.
        if (unit.query && !response.empty()) {
            if (answered) *answer += ';';
            *answer += response;
            answered = true;
        }
    }
    // Next returns false at the end of the message and at a syntax error alike; only the code
    // tells them apart. Answers of the units before the error are still sent.
    if (error.code != 0) status_.Error(error.code, error.info);
    // Only an answered message gets a line end, so a client that sent plain commands has nothing
    // to read.
    if (answered) *answer += '\n';
}

void Instrument::LineTooLong() {
    status_.Error(kInputBufferOverrun, "a line longer than 64 KiB was dropped");
}

bool Instrument::Takes(const Unit& unit, std::size_t least, std::size_t most) {
    // On false the error is already queued, so a handler simply returns. The count is tested
    // before the kinds, which means a surplus block is reported as a parameter too many. Handlers
    // may index parameters up to the least count they asked for.
    std::size_t n = unit.parameters.size();
    if (n < least) {
        status_.Error(kMissingParameter, Written(unit));
        return false;
    }
    if (n > most) {
        status_.Error(kParameterNotAllowed, Written(unit));
        return false;
    }
    for (const Parameter& p : unit.parameters) {
        if (p.kind == Kind::kBlock) {
            status_.Error(kBlockDataNotAllowed, Written(unit));
            return false;
        }
    }
    return true;
}

bool Instrument::Integer(const Parameter& p, long least, long most, long* value) {
    if (p.kind != Kind::kNumber) {
        status_.Error(kDataTypeError, "a number is wanted");
        return false;
    }
    // The range is tested after rounding: for 0..255, 255.4 becomes 255 and passes, while 255.6
    // becomes 256 and is refused. In the default rounding mode halves go to the even neighbour, so
    // 2.5 is 2 and 3.5 is 4. The output is not written on failure.
    double rounded = std::nearbyint(p.number);
    if (rounded < double(least) || rounded > double(most)) {
        status_.Error(kDataOutOfRange, p.text);
        return false;
    }
    *value = long(rounded);
    return true;
}

// What the program has done since the last look: the event bit of *OPC, and
// a record of :SINGle that never came.
void Instrument::Settle() {
    // Must come first, because the *OPC test below relies on key_pending_ being up to date.
    if (key_pending_ && KeyDone(program_, last_ticket_)) key_pending_ = false;
    // Ticket 0 asks for the program's first key test, so the event is not raised before the
    // program has got that far. Disarming makes each *OPC raise it once.
    if (opc_armed_ && !key_pending_ && KeyDone(program_, 0)) {
        opc_armed_ = false;
        status_.SetEvent(Status::kOperationComplete);
    }
    if (single_pending_ && KeyDone(program_, single_ticket_)) {
        single_pending_ = false;
        // The key was handled yet the count has not moved, so no record came. If it stood at 7 and
        // has moved, acquisition 8 is the one asked for.
        if (acquisitions_.count() == single_before_)
            status_.Error(kExecutionError, "no record: it never started (no trigger)");
        else
            Keep(single_before_ + 1);
    }
    // Compared with at least, not equal, since the board may have completed several acquisitions
    // since the last look.
    if (digitize_pending_ && acquisitions_.count() >= digitize_number_) {
        digitize_pending_ = false;
        Keep(digitize_number_);
    }
}

void Instrument::Keep(std::uint64_t wanted) {
    // Take gives the latest acquisition, which may be newer than the wanted one. If 8 was wanted
    // and 10 arrives, 10 is kept and the error names 8..9 as lost.
    held_ = acquisitions_.Take();
    // Both flags follow the result: with nothing to take, holding_ stays false and the next Held()
    // tries again.
    holding_ = keep_held_ = held_ != nullptr;
    if (held_ && held_->number != wanted)
        status_.Error(kDataStale, "acquisitions " + std::to_string(wanted) + ".." +
                                      std::to_string(held_->number - 1) +
                                      " came and went before they could be taken");
}

// The last key's work, or with none posted the program's first key test: a
// client that syncs right after the start sees the screen the program set up.
void Instrument::Wait() {
    if (!WaitKeyDone(program_, key_pending_ ? last_ticket_ : 0))
        status_.Error(kExecutionError, "the program ended");
    // Cleared even when the program ended, so that later commands do not wait again for a key
    // nobody will handle.
    key_pending_ = false;
    // :DIGitize's acquisition: the board's pace, however long it takes,
    // unless the program ends first.
    while (digitize_pending_ && !acquisitions_.AwaitCount(digitize_number_, 200)) {
        if (program_.ExitCode().has_value()) {
            digitize_pending_ = false;
            status_.Error(kExecutionError, "the program ended");
        }
    }
    // Settles before returning, so that the caller finds the :SINGle or :DIGitize record already
    // kept, or its error already queued.
    Settle();
}

bool Instrument::AwaitPosted(std::uint64_t ticket, const std::string& why) {
    // Ticket 0 means the request was refused, with the reason in why. True means only that it was
    // posted: if the program ends during the wait, Wait queues that error and the result is still
    // true.
    if (!ticket) {
        status_.Error(kExecutionError, why);
        return false;
    }
    last_ticket_ = ticket;
    key_pending_ = true;
    Wait();
    return true;
}

const waveform::Acquisition* Instrument::Held() {
    // The first use in a message takes the latest acquisition and later units reuse it, so
    // :WAV:PRE? and :WAV:DATA? in one message agree even while the board goes on. A null result is
    // remembered too, and each further use queues the error again.
    if (!holding_) {
        held_ = acquisitions_.Take();
        holding_ = true;
    }
    if (!held_) status_.Error(kDataStale, "no acquisition has completed yet");
    return held_;
}

void Instrument::Idn(const Unit& unit, std::string* out) {
    if (!Takes(unit, 0, 0)) return;
    // The third field is "0" as long as the board's identification word reads 0, so the answer has
    // four fields in any case.
    char id[16] = "0";
    if (std::uint16_t word = acquisitions_.board_id())
        std::snprintf(id, sizeof id, "0x%04X", unsigned(word));
    for (const std::string& field : {std::string("QM70"), program_.Name(), std::string(id)})
        *out += field + ",";
    *out += version_;
}

// The instrument's own defaults, and the program's: the key whose action
// restores them (the scope's Ctrl+Home), waited for.
void Instrument::Rst(const Unit& unit, std::string*) {
    if (!Takes(unit, 0, 0)) return;
    ascii_ = false;
    opc_armed_ = false;
    // Waits for keys already posted, so that the reset key takes effect after them and not in
    // between. The format and the *OPC request have been reset by now even if the program has
    // ended.
    if (!StateNow()) return;
    std::shared_ptr<const remote::Model> model = program_.DeclaredModel();
    if (!model || model->reset_key.empty()) return;
    std::string why;
    const remote::Ticket ticket = program_.PostKey(model->reset_key, &why);
    AwaitPosted(ticket, why);
}

void Instrument::Cls(const Unit& unit, std::string*) {
    if (!Takes(unit, 0, 0)) return;
    status_.Clear();
    // An *OPC still waiting is dropped, or its event would appear in the status just cleared.
    opc_armed_ = false;
}

void Instrument::Opc(const Unit& unit, std::string*) {
    if (!Takes(unit, 0, 0)) return;
    opc_armed_ = true;
    // With nothing pending and the first key test past, the event is raised by this very command
    // and not at the next message.
    Settle();
}

void Instrument::OpcQuery(const Unit& unit, std::string* out) {
    if (!Takes(unit, 0, 0)) return;
    // The answer is 1 even if Wait found the program ended: the client is not left reading, and
    // the error queue tells the rest.
    Wait();
    *out += "1";
}

void Instrument::Wai(const Unit& unit, std::string*) {
    if (Takes(unit, 0, 0)) Wait();
}

void Instrument::EsrQuery(const Unit& unit, std::string* out) {
    if (!Takes(unit, 0, 0)) return;
    // Settles again, because work may have finished since Execute did so at the start of the
    // message.
    Settle();
    *out = std::to_string(status_.TakeEvents());
}

void Instrument::Ese(const Unit& unit, std::string*) {
    long mask = 0;
    // A missing, surplus or out-of-range value queues its error and leaves the mask in force.
    if (Takes(unit, 1, 1) && Integer(unit.parameters[0], 0, 255, &mask))
        status_.SetEventEnable(unsigned(mask));
}

void Instrument::EseQuery(const Unit& unit, std::string* out) {
    if (Takes(unit, 0, 0)) *out = std::to_string(status_.event_enable());
}

void Instrument::StbQuery(const Unit& unit, std::string* out) {
    if (!Takes(unit, 0, 0)) return;
    Settle();
    *out = std::to_string(status_.StatusByte());
}

void Instrument::Sre(const Unit& unit, std::string*) {
    long mask = 0;
    if (Takes(unit, 1, 1) && Integer(unit.parameters[0], 0, 255, &mask))
        status_.SetServiceEnable(unsigned(mask));
}

void Instrument::SreQuery(const Unit& unit, std::string* out) {
    if (Takes(unit, 0, 0)) *out = std::to_string(status_.service_enable());
}

// The self-test the board offers: it answers its identification word.
void Instrument::TstQuery(const Unit& unit, std::string* out) {
    // 0 is a pass and 1 a failure, as is usual for *TST?.
    if (Takes(unit, 0, 0)) *out += acquisitions_.board_id() == regmap::kBoardId ? "0" : "1";
}

void Instrument::ErrorQuery(const Unit& unit, std::string* out) {
    if (Takes(unit, 0, 0)) *out = status_.NextError();
}

void Instrument::ErrorCountQuery(const Unit& unit, std::string* out) {
    if (Takes(unit, 0, 0)) *out = std::to_string(status_.ErrorCount());
}

void Instrument::VersionQuery(const Unit& unit, std::string* out) {
    if (Takes(unit, 0, 0)) *out += "1999.0";
}

// Each parameter a key, posted in order.
void Instrument::Key(const Unit& unit, std::string*) {
    if (!Takes(unit, 1, 64)) return;
    // Keys are posted as they are checked, so a bad one does not take back those before it: in
    // "KEY up,3,down" the first is posted, 3 is refused and the last is never looked at. Nothing
    // is waited for here; *OPC? or *WAI does that through the last ticket.
    for (const Parameter& p : unit.parameters) {
        if (p.kind != Kind::kCharacter && p.kind != Kind::kString) {
            status_.Error(kDataTypeError, "a key name is wanted");
            return;
        }
        std::string why;
        const remote::Ticket ticket = program_.PostKey(p.text, &why);
        if (!ticket) {
            status_.Error(kIllegalParameterValue, why);
            return;
        }
        last_ticket_ = ticket;
        key_pending_ = true;
    }
}

void Instrument::Single(const Unit& unit, std::string*) {
    if (!Takes(unit, 0, 0)) return;
    if (program_.Name() != "scope") {
        status_.Error(kSettingsConflict, "only the scope takes single records");
        return;
    }
    // Read before the key is posted. Read afterwards, it could already include a quick record, and
    // Settle would then report that none came.
    std::uint64_t before = acquisitions_.count();
    std::string why;
    const remote::Ticket ticket = program_.PostKey("ins", &why);
    if (!ticket) {
        status_.Error(kExecutionError, why);
        return;
    }
    // The ticket is kept twice: *WAI and *OPC? wait on last_ticket_, which later keys overwrite,
    // while Settle judges the record by single_ticket_.
    last_ticket_ = single_ticket_ = ticket;
    key_pending_ = single_pending_ = true;
    single_before_ = before;
    // The record kept from an earlier :SINGle or :DIGitize is no longer carried into the next
    // message.
    keep_held_ = false;
}

// The scope: a record, as :SINGle. A console program: its next acquisition
// after the one the last :DIGitize got (a block; pollmode's next channel),
// so a client that loops on :DIGitize;*OPC? gets every one in order.
void Instrument::Digitize(const Unit& unit, std::string* out) {
    if (program_.Name() == "scope") return Single(unit, out);
    if (!Takes(unit, 0, 0)) return;
    // Counts on from the acquisition last kept, not from the latest one. If 5 was kept and 6 has
    // completed meanwhile, 6 is wanted and is ready at once; starting from the count would skip to
    // 7.
    const std::uint64_t last = keep_held_ && held_ ? held_->number : acquisitions_.count();
    digitize_number_ = last + 1;
    digitize_pending_ = true;
    keep_held_ = false;
}

void Instrument::DisplayData(const Unit& unit, std::string* out) {
    if (!Takes(unit, 0, 1)) return;
    if (!unit.parameters.empty() && !Is(unit.parameters[0], "PNG")) {
        status_.Error(kIllegalParameterValue, "the screen comes as PNG");
        return;
    }
    // No screen (the program ended before its first) is an empty block with
    // the reason queued: a client reading the block is never left waiting.
    std::string png, why;
    if (!ScreenPng(program_, &png, &why)) {
        status_.Error(kExecutionError, why);
        png.clear();
    }
    PutBlock(png, out);
}

// All 25 rows, or one (1..25), each a string.
void Instrument::DisplayText(const Unit& unit, std::string* out) {
    // 0 stands for all rows, which works because a requested row is at least 1. Row 3 is rows[2].
    long only = 0;
    if (!Takes(unit, 0, 1)) return;
    if (!unit.parameters.empty() && !Integer(unit.parameters[0], 1, 25, &only)) return;
    std::vector<std::string> rows;
    std::string why;
    if (!ScreenText(program_, &rows, &why)) {
        status_.Error(kSettingsConflict, why);
        return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (only && long(i) + 1 != only) continue;
        if (!out->empty()) *out += ',';
        *out += Quoted(rows[i]);
    }
}

void Instrument::Format(const Unit& unit, std::string*) {
    if (!Takes(unit, 1, 1)) return;
    const Parameter& p = unit.parameters[0];
    // The choice lasts until the next :WAV:FORM or *RST; an unknown word leaves it as it was.
    if (Is(p, "WORD"))
        ascii_ = false;
    else if (Is(p, "ASCii"))
        ascii_ = true;
    else
        status_.Error(kIllegalParameterValue, "WORD or ASCii");
}

void Instrument::FormatQuery(const Unit& unit, std::string* out) {
    if (Takes(unit, 0, 0)) *out += ascii_ ? "ASC" : "WORD";
}

// WORD: the words as read, 16-bit little-endian, in a block. ASCii: their
// volts as the programs scale them, as the capture writes them.
void Instrument::Data(const Unit& unit, std::string* out) {
    if (!Takes(unit, 0, 0)) return;
    const waveform::Acquisition* a = Held();
    // An empty block, #10, in either format; Held() has queued the reason.
    if (!a) return PutBlock({}, out);
    if (ascii_) {
        out->reserve(a->words.size() * 12);
        for (std::size_t i = 0; i < a->words.size(); ++i) {
            if (i) *out += ',';
            // Narrowed to float first, so that the shortest form drops the noise of double
            // arithmetic: 0.30000000000000004 goes out as 0.3.
            PutShortest(float(protocol::CodeVolts(a->words[i], a->range)), out);
        }
        return;
    }
    // The block's bytes written in place: a 32 000-word block is copied once.
    std::size_t bytes = a->words.size() * 2;
    // The same header as PutBlock writes: 1024 words are 2048 bytes, announced as #42048.
    std::string length = std::to_string(bytes);
    *out += '#';
    *out += char('0' + length.size());
    *out += length;
    std::size_t at = out->size();
    out->resize(at + bytes);
    // Taken only after the resize, which may move the string's storage. The low byte goes first
    // whatever the host's byte order: 0x1234 is sent as 0x34, 0x12.
    char* p = out->data() + at;
    for (std::uint16_t w : a->words) {
        *p++ = char(w & 0xFF);
        *p++ = char(w >> 8);
    }
}

// points, kind, number, first time (s), interval (s), entries, "channel:mode
// ...", volts per code, SIGNED|UNSIGNED, range code.
void Instrument::Preamble(const Unit& unit, std::string* out) {
    if (!Takes(unit, 0, 0)) return;
    // An empty acquisition stands in when there is none, so the answer keeps its ten fields and a
    // client can parse it unchanged; number 0 gives the kind NONE.
    static const waveform::Acquisition kNone{};
    const waveform::Acquisition* a = Held();
    if (!a) a = &kNone;
    *out += std::to_string(a->words.size());
    *out += ',';
    *out += a->number ? KindName(a->kind) : "NONE";
    *out += ',';
    *out += std::to_string(a->number);
    *out += ',';
    PutSeconds(a->first_ns, out);
    *out += ',';
    // Nanoseconds to seconds: an interval of 20000 is written as 2e-05.
    PutShortest(a->interval_ns / 1e9, out);
    *out += ',';
    *out += std::to_string(a->entries);
    *out += ',';
    PutScanList(*a, out);
    *out += ',';
    // An unknown range answers 0 volts per code instead of a scale that might be wrong.
    PutShortest(a->range_known ? protocol::VoltsPerCode(a->range) : 0.0, out);
    *out += protocol::SignedCodes(a->range) ? ",SIGNED," : ",UNSIGNED,";
    *out += std::to_string(a->range);
}

void Instrument::Count(const Unit& unit, std::string* out) {
    // The running count, which may be ahead of the number :WAV:PRE? gives for the held
    // acquisition.
    if (Takes(unit, 0, 0)) *out = std::to_string(acquisitions_.count());
}

void Instrument::Points(const Unit& unit, std::string* out) {
    if (!Takes(unit, 0, 0)) return;
    const waveform::Acquisition* a = Held();
    *out = std::to_string(a ? a->words.size() : 0);
}

const remote::Setting* Instrument::SettingOf(const remote::Model* model, int q, const Unit& unit,
                                             std::size_t* index) {
    // No model and no such setting end in the same error. The index matters as much as the
    // pointer: it also addresses the value in ModelState and names the setting in a request.
    if (model) {
        for (std::size_t i = 0; i < model->settings.size(); ++i) {
            if (int(model->settings[i].quantity) != q) continue;
            *index = i;
            return &model->settings[i];
        }
    }
    status_.Error(kSettingsConflict, program_.Name() + " has no " + Written(unit));
    return nullptr;
}

std::shared_ptr<const remote::ModelState> Instrument::StateNow() {
    // Waiting comes first, so that the state read next is not taken before the keys posted earlier
    // have been handled.
    Wait();
    std::shared_ptr<const remote::ModelState> state = program_.LatestModelState();
    // No state has been published yet, so this waits for the first; still having none afterwards
    // is taken as the program's end.
    if (!state) state = AwaitModelState(program_);
    if (!state) status_.Error(kExecutionError, "the program ended");
    return state;
}

// A table's value is rounded to the nearest entry (an exact half to the
// smaller), as a bench instrument's knob is; beyond either end it is that
// end, and -222. A position is rounded to whole divisions and bounded by the
// program's bounds when it is set. The program steps to it through the
// control's handler at its next key test; the command waits for that.
template <int Q> void Instrument::SetSetting(const Unit& unit, std::string*) {
    // The state itself is not used: the call waits for earlier work and stops here if the program
    // has ended.
    if (!Takes(unit, 1, 1) || !StateNow()) return;
    std::shared_ptr<const remote::Model> model = program_.DeclaredModel();
    std::size_t index = 0;
    const remote::Setting* s = SettingOf(model.get(), Q, unit, &index);
    if (!s) return;
    const Parameter& p = unit.parameters[0];
    auto request = std::make_shared<remote::SettingRequest>();
    request->setting = index;
    bool beyond = false;
    if (!s->words.empty()) {
        int found = -1;
        for (std::size_t i = 0; i < s->words.size(); ++i) {
            const char* mnemonic = MnemonicOf(s->words[i]);
            // Words are matched by mnemonic, in short or long form. The position found is relative
            // to the table, so the target adds first: position 1 with first at 0 is target 1.
            if (mnemonic && Is(p, mnemonic)) found = int(i);
        }
        if (found < 0) {
            std::string words;
            for (const std::string& w : s->words)
                words += (words.empty() ? "" : ", ") + std::string(MnemonicOf(w) ? MnemonicOf(w) : w);
            // A word that is not in the list is a wrong value; anything other than a word is a
            // wrong type.
            status_.Error(p.kind == Kind::kCharacter ? kIllegalParameterValue : kDataTypeError,
                          "one of " + words);
            return;
        }
        request->target = s->first + found;
    } else if (p.kind != Kind::kNumber || std::isnan(p.number)) {
        // NaN is refused here because it compares false with everything: the search below would
        // quietly settle on the first entry.
        status_.Error(kDataTypeError, "a number is wanted");
        return;
    } else if (s->indexed && !s->entries.empty()) {
        const std::vector<double>& e = s->entries;
        // The strict comparison keeps the earlier entry on a tie: among 1, 2 and 5, a request for
        // 3.5 gives 2. Entries are expected in ascending order, since the first and the last serve
        // as the ends below.
        std::size_t best = 0;
        for (std::size_t i = 1; i < e.size(); ++i)
            if (std::fabs(e[i] - p.number) < std::fabs(e[best] - p.number)) best = i;
        // Relative tolerance, so that a bound typed in decimal and off in its last binary digit is
        // not reported as beyond. With a top entry of 5, anything up to 5.000000005 passes.
        const double slack = 1e-9;
        beyond = p.number < e.front() - slack * std::fabs(e.front()) ||
                 p.number > e.back() + slack * std::fabs(e.back());
        request->target = s->first + int(best);
    } else {
        // Far outside every bound still lands on the bound.
        request->target = int(std::clamp(std::nearbyint(p.number), -32768.0, 32767.0));
    }
    std::string why;
    const std::uint64_t ticket = program_.PostSetting(request, &why);
    if (!AwaitPosted(ticket, why)) return;
    // Read after the wait, since bounded comes from the program's side when it applies the
    // request. The error is only a notice: the setting has been made, at the bound.
    if (beyond || request->bounded.load())
        status_.Error(kDataOutOfRange, Written(unit) + " " + p.text + ": set to the bound");
}

template <int Q> void Instrument::SettingQuery(const Unit& unit, std::string* out) {
    if (!Takes(unit, 0, 0)) return;
    std::shared_ptr<const remote::ModelState> state = StateNow();
    if (!state) return;
    std::shared_ptr<const remote::Model> model = program_.DeclaredModel();
    std::size_t index = 0;
    const remote::Setting* s = SettingOf(model.get(), Q, unit, &index);
    // Values stand in the same order as the model's settings; the size test covers a state that
    // holds fewer of them.
    if (!s || index >= state->values.size()) return;
    PutSettingValue(*s, state->values[index], out);
}

// One line that, sent back, sets everything again: the settings in the
// program's order (a scale before the offset it zeroes), the simulated
// board's trigger input, then the format.
void Instrument::Learn(const Unit& unit, std::string* out) {
    if (!Takes(unit, 0, 0)) return;
    std::shared_ptr<const remote::ModelState> state = StateNow();
    if (!state) return;
    std::shared_ptr<const remote::Model> model = program_.DeclaredModel();
    if (model) {
        for (std::size_t i = 0; i < model->settings.size() && i < state->values.size(); ++i) {
            *out += ShortHeader(model->settings[i].quantity);
            *out += ' ';
            PutSettingValue(model->settings[i], state->values[i], out);
            *out += ';';
        }
    }
    if (board_) {
        const TriggerInput t = board_->Trigger();
        *out += ":TRIG:LEV ";
        PutShortest(t.level, out);
        // An input set to now or none gets no slope, because :TRIG:SLOP accepts only POSitive and
        // NEGative.
        if (t.kind == TriggerInput::Kind::kRising || t.kind == TriggerInput::Kind::kFalling)
            *out += t.kind == TriggerInput::Kind::kRising ? ";:TRIG:SLOP POS" : ";:TRIG:SLOP NEG";
        *out += ";:TRIG:SWE:AUTO ";
        PutShortest(t.auto_s, out);
        *out += t.automatic ? ";:TRIG:SWE AUTO;" : ";:TRIG:SWE NORM;";
    }
    *out += ascii_ ? ":WAV:FORM ASC" : ":WAV:FORM WORD";
}

// The console programs: the figures their screen shows for the channel, in
// the screen's text. The scope: formulas over the record.
template <int F> void Instrument::Measure(const Unit& unit, std::string* out) {
    long channel = 0;
    if (!Takes(unit, 1, 2) || !Integer(unit.parameters[0], 0, 255, &channel)) return;
    std::shared_ptr<const remote::ModelState> state = StateNow();
    if (!state) return;
    std::shared_ptr<const remote::Model> model = program_.DeclaredModel();
    // A program that declares channels is answered from its own figures; without any, the held
    // record is evaluated further down.
    if (model && model->channels > 0) {
        if (F == kFrequency) {
            status_.Error(kSettingsConflict, program_.Name() + " measures no frequency");
            return;
        }
        int mode = 0;
        if (unit.parameters.size() == 2) {
            const Parameter& p = unit.parameters[1];
            if (Is(p, "REVerse"))
                mode = 1;
            else if (!Is(p, "NORMal")) {
                status_.Error(kIllegalParameterValue, "NORMal or REVerse");
                return;
            }
        }
        if (channel >= model->channels) {
            status_.Error(kDataOutOfRange, "channels 0.." + std::to_string(model->channels - 1));
            return;
        }
        if (mode >= model->modes) {
            status_.Error(kSettingsConflict, program_.Name() + " measures Normal inputs only");
            return;
        }
        // Figures lie mode after mode: with 8 channels, channel 3 in reverse mode is at 3 + 1 * 8
        // = 11. A place that is missing or empty means nothing has been reported for it yet.
        const std::size_t at = std::size_t(channel + mode * model->channels);
        if (at >= state->figures.size() || !state->figures[at]) {
            status_.Error(kDataStale, "the channel has not been reported yet");
            return;
        }
        const remote::Figures& f = *state->figures[at];
        // The order must follow the first four values of Figure, as F is the index. The frequency
        // has been turned away above and the mean code is written separately.
        const double volts[] = {f.mean, f.peak_to_peak, f.maximum, f.minimum};
        if (F == kMeanCode)
            *out += std::to_string(f.mean_code);
        else
            *out += textcon::FormatReal(volts[F], 0, model->decimals);
        return;
    }
    if (unit.parameters.size() == 2) {
        status_.Error(kParameterNotAllowed, "the record has one input mode");
        return;
    }
    const waveform::Acquisition* a = Held();
    if (!a) return;
    // Emptiness is tested before the channel. A record that mixes several entries is refused as
    // well, since the formulas below treat all its words as one channel.
    if (a->words.empty() || long(a->entry[0] & 0xFF) != channel || a->entries != 1) {
        status_.Error(kDataOutOfRange,
                      "the record holds channel " + std::to_string(a->entry[0] & 0xFF) + " only");
        return;
    }
    const bool is_signed = protocol::SignedCodes(a->range);
    // The same word reads differently by range: 0xFFFF is -1 with signed codes and 65535 with
    // unsigned ones.
    auto code = [&](std::uint16_t w) { return is_signed ? double(std::int16_t(w)) : double(w); };
    double sum = 0, least = code(a->words[0]), most = least;
    for (std::uint16_t w : a->words) {
        const double c = code(w);
        sum += c;
        least = std::min(least, c);
        most = std::max(most, c);
    }
    const double mean = sum / double(a->words.size());
    // With an unknown range the voltages come out as 0, while the mean code and the frequency do
    // not use this factor.
    const double per_code = a->range_known ? protocol::VoltsPerCode(a->range) : 0.0;
    double value = 0;
    switch (F) {
    case kAverage:
        value = mean * per_code;
        break;
    case kPeakToPeak:
        value = (most - least) * per_code;
        break;
    case kMaximum:
        value = most * per_code;
        break;
    case kMinimum:
        value = least * per_code;
        break;
    case kMeanCode:
        value = mean;
        break;
    case kFrequency: {
        // Rising crossings of the mean: whole periods between the first and the last.
        std::size_t first = 0, last = 0, crossings = 0;
        for (std::size_t i = 1; i < a->words.size(); ++i) {
            // Below the mean, then at or above it: a sample exactly on the mean is counted once,
            // and a constant record has no crossing at all.
            if (code(a->words[i - 1]) < mean && code(a->words[i]) >= mean) {
                if (crossings++ == 0) first = i;
                last = i;
            }
        }
        if (crossings < 2 || a->interval_ns <= 0) {
            // 9.91E37 is SCPI's number for "not a number"; it is sent along with the error so that
            // the client has an answer to read.
            status_.Error(kDataStale, "the record holds less than one period");
            *out += "9.91E37";
            return;
        }
        // n crossings enclose n - 1 periods. Crossings at samples 10, 110 and 210 with 10000 ns
        // between samples are 2 periods in 2 ms, so 1000 Hz.
        value = double(crossings - 1) / (double(last - first) * a->interval_ns / 1e9);
        break;
    }
    }
    PutShortest(value, out);
}

// The rate the program sets; a program that paces nothing (pollmode): the
// mean rate of its last channel's conversions.
void Instrument::RateQuery(const Unit& unit, std::string* out) {
    if (!Takes(unit, 0, 0)) return;
    std::shared_ptr<const remote::ModelState> state = StateNow();
    if (!state) return;
    if (state->rate) return PutShortest(*state->rate, out);
    const waveform::Acquisition* a = Held();
    if (!a) return;
    // An interval of 20000 ns is 50000 conversions per second; one that is not positive answers 0
    // and avoids the division.
    PutShortest(a->interval_ns > 0 ? 1e9 / a->interval_ns : 0.0, out);
}

void Instrument::ChannelsQuery(const Unit& unit, std::string* out) {
    if (!Takes(unit, 0, 0)) return;
    if (const waveform::Acquisition* a = Held())
        PutScanList(*a, out);
    else
        *out += "\"\"";
}

BoardLink* Instrument::Board() {
    // Handlers call this after Takes has passed, so a wrong parameter count on a real board queues
    // one error and not two.
    if (!board_) status_.Error(kHardwareMissing, "a real board has no trigger input to set");
    return board_;
}

void Instrument::ChangeTrigger(const TriggerInput& trigger) {
    std::string why;
    // Dereferences board_ unchecked, so callers must have had Board() succeed. The ticket is then
    // waited for like a key's.
    const std::uint64_t ticket = board_->SetTrigger(trigger, &why);
    AwaitPosted(ticket, why);
}

void Instrument::TriggerLevel(const Unit& unit, std::string*) {
    if (!Takes(unit, 1, 1) || !Board()) return;
    const Parameter& p = unit.parameters[0];
    if (p.kind != Kind::kNumber || !std::isfinite(p.number)) {
        status_.Error(kDataTypeError, "a level in volts is wanted");
        return;
    }
    // SetTrigger takes the complete input, so the one in force is read, one field is changed and
    // the whole is sent back; the slope and the sweep survive a new level.
    TriggerInput t = board_->Trigger();
    t.level = p.number;
    ChangeTrigger(t);
}

void Instrument::TriggerLevelQuery(const Unit& unit, std::string* out) {
    if (Takes(unit, 0, 0) && Board()) PutShortest(board_->Trigger().level, out);
}

// A slope makes the input watch its crossings again (after trigger=now or none).
void Instrument::TriggerSlope(const Unit& unit, std::string*) {
    if (!Takes(unit, 1, 1) || !Board()) return;
    // The level and the sweep are carried over. An unknown word returns before ChangeTrigger,
    // leaving the input as it was.
    TriggerInput t = board_->Trigger();
    if (Is(unit.parameters[0], "POSitive"))
        t.kind = TriggerInput::Kind::kRising;
    else if (Is(unit.parameters[0], "NEGative"))
        t.kind = TriggerInput::Kind::kFalling;
    else
        return status_.Error(kIllegalParameterValue, "POSitive or NEGative");
    ChangeTrigger(t);
}

void Instrument::TriggerSlopeQuery(const Unit& unit, std::string* out) {
    if (!Takes(unit, 0, 0) || !Board()) return;
    // The answer can be NOW or NONE, which :TRIG:SLOP itself does not accept.
    switch (board_->Trigger().kind) {
    case TriggerInput::Kind::kRising:
        *out += "POS";
        break;
    case TriggerInput::Kind::kFalling:
        *out += "NEG";
        break;
    case TriggerInput::Kind::kNow:
        *out += "NOW";
        break;
    case TriggerInput::Kind::kNone:
        *out += "NONE";
        break;
    }
}

void Instrument::TriggerSweep(const Unit& unit, std::string*) {
    if (!Takes(unit, 1, 1) || !Board()) return;
    TriggerInput t = board_->Trigger();
    if (Is(unit.parameters[0], "AUTO"))
        t.automatic = true;
    else if (Is(unit.parameters[0], "NORMal"))
        t.automatic = false;
    else
        return status_.Error(kIllegalParameterValue, "AUTO or NORMal");
    ChangeTrigger(t);
}

void Instrument::TriggerSweepQuery(const Unit& unit, std::string* out) {
    if (Takes(unit, 0, 0) && Board()) *out += board_->Trigger().automatic ? "AUTO" : "NORM";
}

// The time after which AUTO fires without a crossing: 1 us .. 1000 s.
void Instrument::TriggerAuto(const Unit& unit, std::string*) {
    if (!Takes(unit, 1, 1) || !Board()) return;
    const Parameter& p = unit.parameters[0];
    // Refused before the clamp, which would let NaN through unchanged.
    if (p.kind != Kind::kNumber || !std::isfinite(p.number)) {
        status_.Error(kDataTypeError, "a time in seconds is wanted");
        return;
    }
    TriggerInput t = board_->Trigger();
    t.auto_s = std::clamp(p.number, 1e-6, 1000.0);
    ChangeTrigger(t);
    // clamp returns a value within the range unchanged, so any difference means a bound was
    // applied. A request for 5000 sets 1000 first and then queues the error.
    if (t.auto_s != p.number) status_.Error(kDataOutOfRange, p.text + ": 1e-06 .. 1000 s");
}

void Instrument::TriggerAutoQuery(const Unit& unit, std::string* out) {
    if (Takes(unit, 0, 0) && Board()) PutShortest(board_->Trigger().auto_s, out);
}

} // namespace qm70::scpi
