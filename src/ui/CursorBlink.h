#pragma once

#include <QObject>
#include <QTimer>

// Text cursors stop blinking after a spell without keys or clicks, as the desktop's own text
// fields do (GTK stops them after 10 s): an idle program with a focused box then wakes for no
// cursor. The cursor stays shown meanwhile; the next key, click or focus change gives it back
// the desktop's blink. One per program, on its main window; it hands the blink back as it goes.
class CursorBlinkRest : public QObject {
    Q_OBJECT
public:
    explicit CursorBlinkRest(QObject* parent = nullptr, int restAfterMs = 10'000);
    ~CursorBlinkRest() override;

    bool resting() const { return resting_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rest();
    void wake();

    QTimer quiet_;
    int flashTime_;
    bool resting_ = false;
};
