/*
 * Registers a console control handler that sets a flag under a mutex and wakes wait. Because the
 * handler returns TRUE, the event counts as handled, and wait returns once the flag is set, even
 * when it was set before wait began.
 */
#include <windows.h>

#include <condition_variable>
#include <mutex>

#include "termination_signal.h"

namespace quillbay {
namespace {

std::mutex signal_mutex;
std::condition_variable signal_arrived;
bool requested = false;

BOOL WINAPI on_console_event(DWORD) {
    {
        std::lock_guard lock(signal_mutex);
        requested = true;
    }
    signal_arrived.notify_all();
    return TRUE;
}

}  // namespace

TerminationSignal::TerminationSignal() { SetConsoleCtrlHandler(on_console_event, TRUE); }

TerminationSignal::~TerminationSignal() { SetConsoleCtrlHandler(on_console_event, FALSE); }

void TerminationSignal::wait() {
    std::unique_lock lock(signal_mutex);
    signal_arrived.wait(lock, [] { return requested; });
}

}  // namespace quillbay
