#include "stop_notices.h"

namespace quillbay {

std::uint64_t StopNotices::expect() {
    std::lock_guard lock(mutex_);
    const auto id = next_id_++;
    waiting_.insert(id);
    return id;
}

void StopNotices::post(std::uint64_t stop_id) {
    {
        std::lock_guard lock(mutex_);
        // A notice whose watcher already gave up is dropped instead of
        // lingering for somebody else to take.
        if (!waiting_.count(stop_id)) return;
        arrived_.insert(stop_id);
    }
    posted_.notify_all();
}

bool StopNotices::wait(std::uint64_t stop_id, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    const bool arrived = posted_.wait_for(lock, timeout, [&] { return arrived_.count(stop_id) > 0; });
    waiting_.erase(stop_id);
    arrived_.erase(stop_id);
    return arrived;
}

}  // namespace quillbay
