/*
 * Builds the signal set and adds it to the calling thread's mask while a guard lives; the saved
 * mask is put back whole, so guards nest.
 */
#include "platform/core/threads.h"

#include <pthread.h>

namespace qm70::core {

sigset_t AsyncSignals() {
    sigset_t set;
    sigfillset(&set);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS})
        sigdelset(&set, fault);
    return set;
}

AsyncSignalsBlocked::AsyncSignalsBlocked() {
    const sigset_t async = AsyncSignals();
    pthread_sigmask(SIG_BLOCK, &async, &previous_);
}

AsyncSignalsBlocked::~AsyncSignalsBlocked() {
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

} // namespace qm70::core
