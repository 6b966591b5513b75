#pragma once

#include "platform/Notifier.h"

#include <QDBusConnection>

// The freedesktop Notifications interface (org.freedesktop.Notifications) on a session bus; the
// tests give it a private bus.
class DBusNotifier : public Notifier {
public:
    static constexpr char kService[] = "org.freedesktop.Notifications";
    static constexpr char kPath[] = "/org/freedesktop/Notifications";
    static constexpr char kInterface[] = "org.freedesktop.Notifications";

    explicit DBusNotifier(QString appName, QDBusConnection bus = QDBusConnection::sessionBus());

    bool available() override;
    void notify(const QString& title, const QString& text, Icon icon, std::function<void()> refused) override;

    // The themed icon name the service shows for an icon kind.
    static QString iconName(Icon icon);

private:
    QString appName_;
    QDBusConnection bus_;
};
