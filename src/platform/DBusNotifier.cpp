#include "platform/DBusNotifier.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QVariantMap>

namespace {
// A service that takes longer than this has failed the user: the text goes elsewhere.
constexpr int kReplyMs = 5000;
// The capability query stands in the way of the caller: a short limit.
constexpr int kCapsMs = 1000;
} // namespace

DBusNotifier::DBusNotifier(QString appName, QDBusConnection bus)
    : appName_(std::move(appName)), bus_(std::move(bus)) {}

bool DBusNotifier::available() {
    if (!bus_.isConnected()) return false;
    QDBusConnectionInterface* daemon = bus_.interface();
    if (!daemon) return false;
    const QString service = QString::fromLatin1(kService);
    if (daemon->isServiceRegistered(service).value()) return true;
    const QDBusReply<QStringList> activatable =
        bus_.call(QDBusMessage::createMethodCall(
                      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames")),
                  QDBus::Block, kReplyMs);
    return activatable.isValid() && activatable.value().contains(service);
}

QString DBusNotifier::iconName(Icon icon) {
    switch (icon) {
    case Icon::Information:
        return QStringLiteral("dialog-information");
    case Icon::Warning:
        return QStringLiteral("dialog-warning");
    case Icon::Error:
        return QStringLiteral("dialog-error");
    case Icon::None:
        break;
    }
    return QString();
}

void DBusNotifier::notify(const QString& title, const QString& text, Icon icon,
                          std::function<void()> refused) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kInterface), QStringLiteral("Notify"));
    // Services that read the body as markup are given it escaped; the others show it as it is.
    const QDBusReply<QStringList> caps = bus_.call(
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kInterface), QStringLiteral("GetCapabilities")),
        QDBus::Block, kCapsMs);
    const bool markup = caps.isValid() && caps.value().contains(QStringLiteral("body-markup"));
    // An error stays until the user dismisses it (critical, never expiring) and takes the place of
    // the last error's notification, so that errors do not pile up; the rest are normal.
    const bool error = icon == Icon::Error;
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(error ? 2 : 1)));
    const QString body = markup ? text.toHtmlEscaped() : text;
    call << appName_ << (error ? *lastErrorId_ : uint(0)) << iconName(icon) << title << body << QStringList()
         << hints << int(error ? 0 : -1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, kReplyMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [refused = std::move(refused), error, id = lastErrorId_](QDBusPendingCallWatcher* w) {
                         const QDBusPendingReply<uint> reply = *w;
                         if (reply.isError()) {
                             if (refused) refused();
                         } else if (error) {
                             *id = reply.value();
                         }
                         w->deleteLater();
                     });
}
