#pragma once
// The signals that ask a program to end (SIGTERM, SIGINT, SIGHUP) turned into
// a call on the GUI thread, so that the desktop host quits as File > Quit
// does: panels noted, data saved, plug-ins shut down. The handlers only write
// a byte to a socket that the event loop watches. One at a time per process;
// the previous handlers come back when it goes.

#include <QObject>

#include <csignal>
#include <functional>
#include <iterator>

class QSocketNotifier;

namespace pagehost {

class QuitSignals final : public QObject {
public:
    /** Calls `quit` on this thread for each such signal from now on. Throws std::system_error when it cannot. */
    explicit QuitSignals(std::function<void()> quit);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    /** The signals handled. */
    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

private:
    void Drain();

    std::function<void()> quit_;
    /** The socket pair: the handlers write to [0], the event loop reads [1]. */
    int sockets_[2] = {-1, -1};
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction previous_[std::size(kSignals)] = {};
};

} // namespace pagehost
