// QM70_SCPI: the SCPI instrument beside the running program, on its own
// threads (server.h), reaching the program only through its link
// (remote/program_link.h) and the acquisitions the main flow hands over.
#pragma once

#include <string>

#include "platform/remote/program_link.h"
#include "platform/scpi/board_link.h"
#include "platform/scpi/server.h"
#include "platform/waveform/latest.h"

namespace qm70::scpi {

// Listens on `address` and starts serving; the server stops when the
// program ends. False with one line in `error` (the port in use...): then
// nothing has started.
// `program`: the running program (remote::HubLink()); `board`: the
// simulated board's trigger input, nullptr on a real board.
bool StartScpi(const Address& address, remote::ProgramLink& program, waveform::Latest& acquisitions,
               BoardLink* board, std::string* error);

} // namespace qm70::scpi
