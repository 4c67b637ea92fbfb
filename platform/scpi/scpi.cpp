#include "platform/scpi/scpi.h"

#include <chrono>
#include <cstdio>

#include "platform/core/program.h"
#include "platform/core/threads.h"
#include "platform/scpi/commands.h"

namespace qm70::scpi {

bool StartScpi(const Address& address, remote::ProgramLink& program, waveform::Latest& acquisitions,
               BoardLink* board, std::string* error) {
    // Never destroyed: the program's end is the process's, and a thread may
    // still be inside them then.
    auto* server = new Server;
    if (!server->Listen(address, error)) {
        delete server;
        return false;
    }
    // A free port asked for is told, as the web panel's address is.
    if (address.port == 0) {
        const char* name = core::ProgramName();
        std::fprintf(stderr, "%s%sSCPI instrument: %s\n", name, *name ? ": " : "",
                     address.Shown(server->port()).c_str());
        std::fflush(stderr);
    }
    auto* instrument = new Instrument(program, acquisitions, QM70_VERSION, board);
    server->Start(*instrument);
    program.ServerStarted();
    // At the program's end the connections close and the program hears so.
    core::StartThread([server, &program] {
        while (!program.AwaitEnd(std::chrono::hours(1))) {
        }
        server->Stop();
        program.ServerStopped();
    }).detach();
    return true;
}

} // namespace qm70::scpi
