// The instrument: the command table and what each command does, the error
// queue and the status registers. It executes one program message at a time,
// in the order the messages came. The server runs it on two threads but
// never on both at once (its `busy` flag, under its lock): a message that may
// wait for the program (MayWait) on the executor, any other on the I/O
// thread when nothing is ahead of it. Whatever the instrument holds (status,
// the held acquisition, the key tickets) is touched by one of them at a time,
// and the lock orders each hand-over.
//
// Every header it knows is a row of one table (commands.cpp), written as
// the manual writes it; Headers() lists them and the manual's list is
// checked against it. A row says whether its command may wait.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/remote/program_link.h"
#include "platform/scpi/board_link.h"
#include "platform/scpi/parser.h"
#include "platform/scpi/status.h"
#include "platform/waveform/latest.h"

namespace qm70::scpi {

class Instrument {
  public:
    // `board`: the simulated board's trigger input (nullptr on a real board).
    Instrument(remote::ProgramLink& program, waveform::Latest& acquisitions, std::string version,
               BoardLink* board = nullptr);

    // Executes one program message (a line without its line end). What its
    // queries answer, joined by ';' and ended by '\n', is appended to
    // `answer`; a message that asks nothing answers nothing.
    void Execute(std::string_view message, std::string* answer);
    // A line past the server's bound arrived and was dropped.
    void LineTooLong();
    // Whether executing `message` may wait for the program: one of its units
    // is a row marked kMayWait. Reads the table only, so any thread may ask
    // (the server's I/O thread does, for every message).
    static bool MayWait(std::string_view message);

    Status& status() { return status_; }

    // Every header of the table, as written there ("SYSTem:ERRor[:NEXT]?").
    static std::vector<std::string> Headers();

  private:
    // One row of the table: the header, what it does with the unit and
    // where its answer goes, and whether it may wait for the program (a key's
    // work, the first key test, the first screen). A row that may block and
    // is not marked holds up every other client's queries on the I/O thread.
    using Action = void (Instrument::*)(const Unit& unit, std::string* out);
    enum Waits : bool { kAtOnce = false, kMayWait = true };
    struct Row {
        const char* header;
        Action action;
        Waits waits = kAtOnce;
    };
    static std::span<const Row> Table();

    // Checks the parameter count; queues -109 or -108 otherwise.
    bool Takes(const Unit& unit, std::size_t least, std::size_t most);
    bool Integer(const Parameter& p, long least, long most, long* value);
    void Settle();
    void Wait();
    // A key or a setting just posted (`ticket`; 0: refused, for `why`),
    // waited for until the program has done its work. False, with -200
    // queued, when it was refused.
    bool AwaitPosted(std::uint64_t ticket, const std::string& why);
    const waveform::Acquisition* Held();

    void Idn(const Unit&, std::string*);
    void Rst(const Unit&, std::string*);
    void Cls(const Unit&, std::string*);
    void Opc(const Unit&, std::string*);
    void OpcQuery(const Unit&, std::string*);
    void Wai(const Unit&, std::string*);
    void EsrQuery(const Unit&, std::string*);
    void Ese(const Unit&, std::string*);
    void EseQuery(const Unit&, std::string*);
    void StbQuery(const Unit&, std::string*);
    void Sre(const Unit&, std::string*);
    void SreQuery(const Unit&, std::string*);
    void TstQuery(const Unit&, std::string*);
    void ErrorQuery(const Unit&, std::string*);
    void ErrorCountQuery(const Unit&, std::string*);
    void VersionQuery(const Unit&, std::string*);
    void Key(const Unit&, std::string*);
    void Single(const Unit&, std::string*);
    void Digitize(const Unit&, std::string*);
    // Holds the latest acquisition for the queries to come; -230 when it is
    // not `wanted` (later ones came before it could be taken).
    void Keep(std::uint64_t wanted);
    void TriggerLevel(const Unit&, std::string*);
    void TriggerLevelQuery(const Unit&, std::string*);
    void TriggerSlope(const Unit&, std::string*);
    void TriggerSlopeQuery(const Unit&, std::string*);
    void TriggerSweep(const Unit&, std::string*);
    void TriggerSweepQuery(const Unit&, std::string*);
    void TriggerAuto(const Unit&, std::string*);
    void TriggerAutoQuery(const Unit&, std::string*);
    // The simulated board's trigger input, or nullptr with -241 queued.
    BoardLink* Board();
    void ChangeTrigger(const TriggerInput& trigger);
    void DisplayData(const Unit&, std::string*);
    void DisplayText(const Unit&, std::string*);
    void Format(const Unit&, std::string*);
    void FormatQuery(const Unit&, std::string*);
    void Data(const Unit&, std::string*);
    void Preamble(const Unit&, std::string*);
    void Count(const Unit&, std::string*);
    void Points(const Unit&, std::string*);

    // The program's settings by name (remote::Quantity as an int), the
    // settings in force as commands, the measurements, the rate and the
    // scan list in force.
    template <int Q> void SetSetting(const Unit&, std::string*);
    template <int Q> void SettingQuery(const Unit&, std::string*);
    void Learn(const Unit&, std::string*);
    template <int F> void Measure(const Unit&, std::string*);
    void RateQuery(const Unit&, std::string*);
    void ChannelsQuery(const Unit&, std::string*);
    // The declared setting of quantity `q` (its index in `index`), or
    // nullptr with -221 queued.
    const remote::Setting* SettingOf(const remote::Model* model, int q, const Unit& unit,
                                     std::size_t* index);
    // The state after the keys posted so far; nullptr with an error queued.
    std::shared_ptr<const remote::ModelState> StateNow();

    remote::ProgramLink& program_;
    BoardLink* board_;
    waveform::Latest& acquisitions_;
    std::string version_;
    Status status_;

    bool ascii_ = false; // :WAVeform:FORMat ASCii
    // The last key posted, and whether the program may not have come back for it.
    std::uint64_t last_ticket_ = 0;
    bool key_pending_ = false;
    bool opc_armed_ = false; // *OPC: the event bit waits for the last key
    // :SINGle's key, and the acquisitions completed before it.
    // :DIGitize of a console program: the acquisition it waits for (the one
    // after the last it got), while it waits.
    bool digitize_pending_ = false;
    std::uint64_t digitize_number_ = 0;
    // The acquisition :SINGle or :DIGitize got stays held across messages
    // until the next one, so the queries after *OPC? read that one.
    bool keep_held_ = false;
    bool single_pending_ = false;
    std::uint64_t single_ticket_ = 0;
    std::uint64_t single_before_ = 0;
    // The acquisition every waveform query of one message answers from.
    const waveform::Acquisition* held_ = nullptr;
    bool holding_ = false;
};

} // namespace qm70::scpi
