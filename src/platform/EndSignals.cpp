#include "platform/EndSignals.h"

#include <QSocketNotifier>
#include <QString>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP};

// The pipe's ends; -1 while no watcher exists.
int pipeRead = -1;
int pipeWrite = -1;
struct sigaction previous[2];

// Async-signal-safe: one write to a non-blocking pipe, errno kept.
void onSignal(int signal) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    if (pipeWrite >= 0) {
        const ssize_t n = ::write(pipeWrite, &byte, 1);
        (void)n; // a full pipe already holds a signal to act on
    }
    errno = saved;
}

} // namespace

EndSignals::EndSignals(QObject* parent) : QObject(parent) {
    int fds[2];
    if (pipeRead >= 0 || ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    pipeRead = fds[0];
    pipeWrite = fds[1];
    notifier_ = new QSocketNotifier(pipeRead, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EndSignals::readPipe);
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(kSignals[i], &action, &previous[i]);
    }
}

EndSignals::~EndSignals() {
    if (!notifier_) return;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &previous[i], nullptr);
    delete notifier_;
    ::close(pipeWrite);
    ::close(pipeRead);
    pipeRead = pipeWrite = -1;
}

QString EndSignals::nameOf(int signal) {
    if (signal == SIGTERM) return QStringLiteral("SIGTERM");
    if (signal == SIGHUP) return QStringLiteral("SIGHUP");
    return QString::number(signal);
}

void EndSignals::readPipe() {
    unsigned char byte = 0;
    ssize_t n;
    do
        n = ::read(pipeRead, &byte, 1);
    while (n < 0 && errno == EINTR);
    // One at a time: a handler may end the program, and the next is read when the loop runs again.
    if (n == 1) Q_EMIT received(byte);
}
