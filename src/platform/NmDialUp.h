#pragma once

#include "platform/DialUp.h"

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

class EventPump;

// Dial-up over NetworkManager on the system bus: profiles of the dial-up kinds only (gsm, cdma,
// pppoe, bluetooth). Other kinds (Ethernet, Wi-Fi, VPN) are never listed, dialled or hung up.
class NmDialUp : public QObject, public DialUp {
    Q_OBJECT
public:
    using Settings = QMap<QString, QVariantMap>;

    // routeFiles: where to look for a default route when NetworkManager is not there.
    NmDialUp(EventPump& pump, QDBusConnection bus = QDBusConnection::systemBus(),
             QStringList routeFiles = {QStringLiteral("/proc/net/route"),
                                       QStringLiteral("/proc/net/ipv6_route")});
    ~NmDialUp() override;

    void setDialLimitMs(qint64 ms) { dialLimitMs_ = ms; }

    QStringList entries() override;
    int entryDialParams(const QString& entry, QString& user, QString& password) override;
    int entryPhone(const QString& entry, QString& areaCode, QString& phone) override;
    DialResult dial(const DialRequest& request) override;
    int hangupAll() override;
    DialResult autodial() override;
    bool isOnline() override;
    QString unavailableReason() override;

    static bool isDialUpKind(const QString& type);
    // Whether a route table file holds a default route of an interface that is up.
    static bool hasDefaultRoute(const QString& routeFile);

private Q_SLOTS:
    void onStateChanged(uint state);
    void onActiveStateChanged(uint state, uint reason);
    void onServiceOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    struct Profile {
        QString path;
        QString id;
        QString uuid;
        QString type;
        Settings settings;
    };
    QList<Profile> profiles();
    std::optional<Profile> profile(const QString& id);
    // The setting group holding the dialling values (gsm, cdma or pppoe).
    static QString dialGroup(const Profile& p);
    QString activeOf(const QString& uuid, uint* state = nullptr);
    DialResult activate(const Profile& p, const DialRequest* overrides);
    DialResult waitActive(const QString& activePath, qint64 limitMs);
    void refreshState();

    EventPump& pump_;
    QDBusConnection bus_;
    QStringList routeFiles_;
    qint64 dialLimitMs_ = 120'000;
    // The state of the one active connection a dial waits on.
    struct Watch {
        uint state = 0;
        uint reason = 0;
        bool seen = false;
    };
    Watch watch_;
    bool nmPresent_ = false;
    uint nmState_ = 0;
};
