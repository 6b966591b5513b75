#pragma once

#include "platform/Clipboard.h"

// The Clipboard port over QClipboard's CLIPBOARD mode (not the X11 selection).
class QtClipboard : public Clipboard {
public:
    bool hasText() const override;
    QString text() const override;
    void clear() override;
    void setText(const QString& text) override;
};
