#pragma once

#include "FakeClock.h"
#include "platform/InputPlayer.h"

#include <QStringList>
#include <functional>

// Records what the player sends, with the fake clock's time of each; an Esc can be scripted
// to be pressed at a given event.
class FakeInputPlayer : public InputPlayer {
public:
    explicit FakeInputPlayer(FakeClock& clock) : clock_(clock) {}

    bool isAvailable = true;
    QSize screen{1024, 768};
    QStringList sent;
    QList<qint64> at;
    // Called before every Esc query; returning true is a user's Esc.
    std::function<bool()> userEsc = [] { return false; };
    int clears = 0;

    bool available() override { return isAvailable; }
    QSize screenPixels() override { return screen; }
    void key(int vk, bool down) override {
        note(QStringLiteral("key %1 %2").arg(vk).arg(down ? "down" : "up"));
    }
    void moveAbsolute(qint64 x, qint64 y, qint64 fx, qint64 fy) override {
        note(QStringLiteral("move %1 %2 /%3 /%4").arg(x).arg(y).arg(fx).arg(fy));
    }
    void button(int flag) override { note(QStringLiteral("button %1").arg(flag)); }
    bool escapePressed() override { return userEsc(); }
    void clearKeyStates() override { ++clears; }

private:
    void note(const QString& s) {
        sent << s;
        at << clock_.monotonicMs();
    }
    FakeClock& clock_;
};
