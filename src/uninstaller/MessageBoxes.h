#pragma once

#include "platform/Dialogs.h"

// The uninstaller's message boxes: plain text, OK only. It asks for nothing else.
class MessageBoxes : public Dialogs {
public:
    Answer message(const Message& message) override;
    std::optional<QString> input(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> openFile(const QString&, const QString&) override { return std::nullopt; }
    std::optional<QString> saveFile(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
};
