/*
 * Feeds posted keys to the program byte by byte: Read holds an extended key's code back for the
 * next call, and notes the ticket for Finished when the last byte goes out.
 */
#include "platform/remote/remote_keys.h"

#include "platform/keys/pc_keys.h"
#include "platform/remote/hand_off.h"

namespace qm70::remote {

bool RemoteKeys::Available() {
    return second_ >= 0 || KeyWaiting();
}

int RemoteKeys::Read() {
    if (second_ >= 0) {
        const int code = second_;
        second_ = -1;
        finished_ = ticket_;
        return code;
    }
    const PostedKey posted = TakeKey();
    if (posted.ticket == 0) return keys::kNoKey;
    if (posted.key >= keys::kExtended) {
        second_ = posted.key - keys::kExtended;
        // Without `last` the ticket stays 0, so Finished reports nothing for this key.
        ticket_ = posted.last ? posted.ticket : 0;
        return 0;
    }
    finished_ = posted.last ? posted.ticket : 0;
    return posted.key;
}

Ticket RemoteKeys::Finished() {
    const Ticket ticket = finished_;
    finished_ = 0;
    return ticket;
}

} // namespace qm70::remote
