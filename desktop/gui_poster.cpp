#include "desktop/gui_poster.h"

#include <QMetaObject>
#include <QObject>
#include <mutex>

namespace quillbay {

struct GuiPoster::Shared {
    std::mutex mutex;
    QObject* receiver = nullptr;  // guarded by mutex
};

namespace {

// Forgets itself under the lock before QObject's destructor removes the
// events still posted to it, so no thread can post to a dying object.
class TaskReceiver : public QObject {
public:
    TaskReceiver(QObject* parent, std::shared_ptr<GuiPoster::Shared> shared)
        : QObject(parent), shared_(std::move(shared)) {}
    ~TaskReceiver() override {
        std::lock_guard lock(shared_->mutex);
        shared_->receiver = nullptr;
    }
    TaskReceiver(const TaskReceiver&) = delete;
    TaskReceiver& operator=(const TaskReceiver&) = delete;

private:
    std::shared_ptr<GuiPoster::Shared> shared_;
};

}  // namespace

GuiPoster::GuiPoster(QObject* anchor) : shared_(std::make_shared<Shared>()) {
    auto* receiver = new TaskReceiver(anchor, shared_);
    std::lock_guard lock(shared_->mutex);
    shared_->receiver = receiver;
}

void GuiPoster::post(std::function<void()> task) const {
    std::lock_guard lock(shared_->mutex);
    if (shared_->receiver == nullptr) return;
    // A queued call always goes through the receiver's event queue, even
    // from the GUI thread itself, which keeps the order of posts.
    QMetaObject::invokeMethod(shared_->receiver, std::move(task), Qt::QueuedConnection);
}

void GuiPoster::close() const { delete context(); }

QObject* GuiPoster::context() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->receiver;
}

}  // namespace quillbay
