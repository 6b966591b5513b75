#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

class QWidget;

// Paints a window at most once per interval while a long operation runs (busy() says so), so
// a refresh of many items does not paint the window once per item. What changed meanwhile is
// painted together at the end of the interval: the grid, the status line and the countdown
// still move, only less often. Outside such an operation every paint goes through at once.
class PaintPacer : public QObject {
    Q_OBJECT
public:
    PaintPacer(QWidget& window, std::function<bool()> busy, int intervalMs = 100);

    // Paints let through and paints put off (and later made together), for tests and benches.
    int painted() const { return painted_; }
    int deferred() const { return deferred_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void resend();

    QWidget& window_;
    std::function<bool()> busy_;
    int intervalMs_;
    QElapsedTimer last_;
    QTimer later_;
    int painted_ = 0;
    int deferred_ = 0;
};
