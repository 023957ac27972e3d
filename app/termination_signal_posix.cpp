/*
 * Blocks SIGINT and SIGTERM in the constructing thread so that threads created later inherit the
 * mask, and wait then takes one of them synchronously with sigwait. The mask is not restored on
 * destruction.
 */
#include <pthread.h>
#include <signal.h>

#include "termination_signal.h"

namespace quillbay {
namespace {

sigset_t termination_set() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

}  // namespace

TerminationSignal::TerminationSignal() {
    const sigset_t set = termination_set();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TerminationSignal::~TerminationSignal() = default;

void TerminationSignal::wait() {
    const sigset_t set = termination_set();
    int received = 0;
    while (sigwait(&set, &received) != 0) {
    }
}

}  // namespace quillbay
