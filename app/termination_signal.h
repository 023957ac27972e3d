#pragma once
// Waiting for the user's request to end the program: SIGINT or SIGTERM on
// POSIX systems, Ctrl+C, Ctrl+Break or closing the console on Windows.
namespace quillbay {

class TerminationSignal {
public:
    // Takes over the signals; construct before starting other threads.
    TerminationSignal();
    ~TerminationSignal();
    TerminationSignal(const TerminationSignal&) = delete;
    TerminationSignal& operator=(const TerminationSignal&) = delete;

    // Blocks until the request arrives.
    void wait();
};

}  // namespace quillbay
