#pragma once

// A private session bus (a dbus-daemon of the test's own, never the desktop's) and a fake
// notification service on it: what a desktop's notification daemon receives.

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QVariantMap>
#include <atomic>

// A private bus: no service directories, so nothing is started on demand.
struct NotificationBus {
    NotificationBus() {
        const QString config = dir.filePath(QStringLiteral("bus.conf"));
        QFile f(config);
        if (!f.open(QIODevice::WriteOnly)) return;
        f.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:dir=" +
                QFile::encodeName(dir.path()) +
                "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                "<allow own=\"*\"/></policy></busconfig>\n");
        f.close();
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                      QStringLiteral("--print-address")});
        if (!daemon.waitForStarted(10'000)) return;
        while (!daemon.canReadLine() && daemon.waitForReadyRead(10'000)) {
        }
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~NotificationBus() {
        QDBusConnection::disconnectFromBus(QStringLiteral("tq-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("tq-service"));
        daemon.terminate();
        daemon.waitForFinished(10'000);
    }
    QDBusConnection connect(const QString& name) const {
        return QDBusConnection::connectToBus(address, name);
    }
    // The service registered on the bus under its well-known name.
    bool offer(QObject* service) const {
        QDBusConnection serviceBus = connect(QStringLiteral("tq-service"));
        return serviceBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), service,
                                         QDBusConnection::ExportAllSlots) &&
               serviceBus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

    QTemporaryDir dir;
    QProcess daemon;
    QString address;
};

// The service's side: what a desktop's notification daemon receives. It answers from a thread of
// its own, as a daemon answers from its own process while the caller blocks.
class FakeNotificationService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString app;
        QString icon;
        QString summary;
        QString body;
        uint replacesId = 0;
        int urgency = -1;
        int expireMs = -1;
    };
    FakeNotificationService() {
        moveToThread(&thread_);
        thread_.start();
    }
    ~FakeNotificationService() override {
        thread_.quit();
        thread_.wait();
    }
    QList<Call> calls() const {
        QMutexLocker lock(&mutex_);
        return calls_;
    }
    QStringList capabilities;
    // Set by the test while the service's thread reads it.
    std::atomic<bool> refuse{false};

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }
    // A new notification gets the next id; a replacing one keeps the id it replaces.
    uint Notify(const QString& app, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList&, const QVariantMap& hints, int expireMs) {
        if (refuse) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("no"));
            return 0;
        }
        QMutexLocker lock(&mutex_);
        const int urgency = hints.contains(QStringLiteral("urgency"))
                                ? int(hints.value(QStringLiteral("urgency")).value<uchar>())
                                : -1;
        calls_.append({app, icon, summary, body, replacesId, urgency, expireMs});
        return replacesId ? replacesId : ++lastId_;
    }

private:
    mutable QMutex mutex_;
    QList<Call> calls_;
    uint lastId_ = 0;
    QThread thread_;
};
