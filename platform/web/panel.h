// The live front panel in a browser (QM70_WEB): the program's screen and its
// keys, over HTTP and a WebSocket beside the program, never touching the
// machine (it meets the program through its link, remote/program_link.h).
//
// The server answers GET / (the page, from memory), GET /screen.png (the
// screen now; before the first one it waits for it, 503 when the program
// ended without one) and the WebSocket at /ws (frames out, keys in); every
// request must carry the token and pass the checks of access.h, else 403
// with a fixed text; a token with any other path gets 404. Nothing is read
// from disk. Connections that have not shown the token have slots and a
// deadline of their own (panel.cpp), so they cannot keep the owner out.
#pragma once

#include <string>

#include "platform/remote/program_link.h"
#include "platform/settings/listen_address.h"

namespace qm70::web {

// `where`: QM70_WEB (port 0 takes a free one); `token`: QM70_WEB_TOKEN, ""
// for a random one; `program`: the running program (remote::HubLink(), for
// which the composition root has enabled the hand-off, as for every server
// that reaches the program). Binds, says the panel's full URL on stderr (the
// one line that carries the token) and starts the server's threads, which
// stop once the program has ended and its pages are told. One panel a
// process.
// False with one line in `error` when the address cannot be bound; nothing
// is started then.
bool Start(const settings::ListenAddress& where, const std::string& token,
           remote::ProgramLink& program, std::string* error);

} // namespace qm70::web
