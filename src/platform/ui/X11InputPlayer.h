#pragma once

#include "platform/InputPlayer.h"

#include <memory>

// Synthesised input through XTest, on a connection of its own to the X server; while a macro
// plays, an XRecord watch on the same server latches an Esc that the player did not send. Under Wayland, or
// without XTest and XRecord, it is not available and nothing plays.
class X11InputPlayer : public InputPlayer {
public:
    X11InputPlayer();
    ~X11InputPlayer() override;

    bool available() override;
    QSize screenPixels() override;
    void key(int virtualKey, bool down) override;
    void moveAbsolute(qint64 x, qint64 y, qint64 fx, qint64 fy) override;
    void button(int flag) override;
    bool escapePressed() override;
    void clearKeyStates() override;
    void finish() override;

    // The X keysym for a Windows virtual-key code; 0 for a code without one.
    static unsigned long keysymFor(int virtualKey);

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};
