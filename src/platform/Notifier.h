#pragma once

#include <QString>
#include <functional>

// The desktop's notification service: where a balloon goes when no tray host shows the icon.
class Notifier {
public:
    enum class Icon { None, Information, Warning, Error };
    virtual ~Notifier() = default;
    // Whether a notification service answers (or would be started) on the session bus.
    virtual bool available() = 0;
    // Hands the notification over without waiting; refused runs later, once, when the service
    // turns it down or does not answer.
    virtual void notify(const QString& title, const QString& text, Icon icon,
                        std::function<void()> refused) = 0;
};
