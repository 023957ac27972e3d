/*
 * Adapts FileSharer to the ShareService interface by forwarding each call to the one sharer it
 * owns. The two factories differ only in whether FileSharer gets its default options or the given
 * ones.
 */
#include "desktop/share_service.h"

namespace quillbay {
namespace {

class FileSharerService : public ShareService {
public:
    FileSharerService() = default;
    explicit FileSharerService(FileSharerOptions options) : sharer_(std::move(options)) {}

    void set_status_callback(StatusCallback callback) override { sharer_.set_status_callback(std::move(callback)); }
    // The port is passed on unchecked; FileSharer::start replaces an absent or out-of-range port
    // with DEFAULT_PORT.
    StartOutcome start(const std::string& path, std::optional<long long> port) override {
        return sharer_.start(path, port);
    }
    void stop() override { sharer_.stop(); }
    bool is_running() const override { return sharer_.is_running(); }

private:
    FileSharer sharer_;
};

}  // namespace

std::shared_ptr<ShareService> make_file_sharer_service() { return std::make_shared<FileSharerService>(); }

std::shared_ptr<ShareService> make_file_sharer_service(FileSharerOptions options) {
    return std::make_shared<FileSharerService>(std::move(options));
}

}  // namespace quillbay
