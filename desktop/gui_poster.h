#pragma once
// Posting tasks to the GUI thread from any thread. Tasks run one at a time in
// the order posted; tasks still pending when the poster is closed (or its
// anchor widget is destroyed), and tasks posted after that, are dropped.
#include <functional>
#include <memory>

class QObject;

namespace quillbay {

class GuiPoster {
public:
    // Call on the GUI thread. The receiver of the tasks becomes a child of
    // anchor and dies with it.
    explicit GuiPoster(QObject* anchor);

    // Any thread; never waits for the GUI thread. Copies share one receiver.
    void post(std::function<void()> task) const;
    // GUI thread: drops pending tasks and every later one.
    void close() const;
    // GUI thread: the receiver, as context for timers and connections that
    // must end with it; null once closed.
    QObject* context() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace quillbay
