#pragma once
// What the window needs of the share service. The program uses FileSharer;
// tests may stand in a service whose stop reports only when they say so, to
// show how the window behaves while a stop is still under way.
#include <memory>
#include <optional>
#include <string>

#include "share/file_sharer.h"

namespace quillbay {

class ShareService {
public:
    virtual ~ShareService() = default;
    virtual void set_status_callback(StatusCallback callback) = 0;
    // Blocks until the share runs or has failed; never called on the GUI thread.
    virtual StartOutcome start(const std::string& path, std::optional<long long> port) = 0;
    // Returns at once; the end of the stop arrives through the callback.
    virtual void stop() = 0;
    virtual bool is_running() const = 0;
};

// A FileSharer built with these options (the defaults: standard output, the
// real firewall step).
std::shared_ptr<ShareService> make_file_sharer_service();
std::shared_ptr<ShareService> make_file_sharer_service(FileSharerOptions options);

}  // namespace quillbay
