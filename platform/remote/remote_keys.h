// The keys that remote clients post, as a key source of the console: an
// extended key as 0 and then its code, like every other source.
#pragma once

#include "platform/keys/keys.h"
#include "platform/remote/remote.h"

namespace qm70::remote {

class RemoteKeys final : public keys::KeySource {
  public:
    // A key (or the second byte of one) is waiting.
    bool Available() override;
    // The next byte; keys::kNoKey when nothing waits (it does not wait).
    int Read() override;
    // The ticket of the key whose last byte the latest Read gave, once; 0
    // when that byte was not a key's last.
    Ticket Finished();

  private:
    int second_ = -1; // the code of an extended key whose 0 has been read
    Ticket ticket_ = 0;
    Ticket finished_ = 0;
};

} // namespace qm70::remote
