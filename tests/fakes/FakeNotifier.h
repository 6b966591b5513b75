#pragma once

#include "platform/Notifier.h"

#include <QList>

// The desktop's notification service as a recorder; it can be absent or refuse.
struct FakeNotifier : Notifier {
    struct Shown {
        QString title;
        QString text;
        Icon icon = Icon::None;
    };
    bool present = true;
    bool refuses = false;
    QList<Shown> shown;

    bool available() override { return present; }
    void notify(const QString& title, const QString& text, Icon icon,
                std::function<void()> refused) override {
        if (refuses) {
            if (refused) refused();
            return;
        }
        shown.append({title, text, icon});
    }
};
