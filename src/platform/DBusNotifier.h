#pragma once

#include "platform/Notifier.h"

#include <QDBusConnection>
#include <memory>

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

    // The service's id of the last error notification it took (0: none yet).
    uint lastErrorId() const { return *lastErrorId_; }

    // The themed icon name the service shows for an icon kind.
    static QString iconName(Icon icon);

private:
    QString appName_;
    QDBusConnection bus_;
    // The service's id of the last error notification (0: none yet); a reply may come after the
    // notifier is gone.
    std::shared_ptr<uint> lastErrorId_ = std::make_shared<uint>(0);
};
