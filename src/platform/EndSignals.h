#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGHUP (a logout, `systemctl --user stop`, `kill`) as an event of the program's
// thread, so the program can end as at the end of the desktop session instead of dying with
// its saves on their way. The handler only writes the signal's number to a pipe; the pipe is read
// by a notifier on the thread that made the watcher. One watcher at a time.
class EndSignals : public QObject {
    Q_OBJECT
public:
    explicit EndSignals(QObject* parent = nullptr);
    // The signals get back the handlers they had.
    ~EndSignals() override;

    // "SIGTERM", "SIGHUP", else the number.
    static QString nameOf(int signal);

Q_SIGNALS:
    void received(int signal);

private:
    void readPipe();

    QSocketNotifier* notifier_ = nullptr;
};
