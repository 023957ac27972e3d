#pragma once
// The queue on which each stop thread posts its notice. Every stop waits for
// its own notice only, so a late notice of a stop that was given up on can
// never end the wait of a later stop.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

namespace quillbay {

class StopNotices {
public:
    // Registers a stop before its threads start.
    std::uint64_t expect();
    void post(std::uint64_t stop_id);
    // true when the stop's notice arrived within the time-out. Either way the
    // stop is forgotten afterwards.
    bool wait(std::uint64_t stop_id, std::chrono::milliseconds timeout);

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::uint64_t next_id_ = 1;
    std::set<std::uint64_t> waiting_;
    std::set<std::uint64_t> arrived_;
};

}  // namespace quillbay
