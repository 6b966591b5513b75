/*
 * Drives NetworkManager over D-Bus to list, dial and hang up modem-like connections. Profiles and
 * active connections are read afresh by blocking calls, while the global state is cached from
 * signals and gives way to the kernel's route tables when the service is absent. A dial finds the
 * profile, asks for its activation, waits in the event pump until the connection is activated or
 * deactivated, and turns a failure's reasons into a dial-up code. The signal slot and the wait
 * share one watch record, so only one dial can be waited on at a time.
 */
#include "platform/NmDialUp.h"

#include "platform/Clock.h"
#include "platform/EventPump.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QFile>
#include <QUuid>
#include <algorithm>

namespace {

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kIface = QStringLiteral("org.freedesktop.NetworkManager");
const QString kSettingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
const QString kSettingsIface = QStringLiteral("org.freedesktop.NetworkManager.Settings");
const QString kConnIface = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
const QString kActiveIface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString kDeviceIface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString kProps = QStringLiteral("org.freedesktop.DBus.Properties");

// NetworkManager's global states with a route to the Internet.
constexpr uint kConnectedSite = 60;
constexpr uint kConnectedGlobal = 70;
// Active connection states.
constexpr uint kActivated = 2;
constexpr uint kDeactivated = 4;

// Qt can put the nested settings map on the bus only once its type is registered. The int is
// returned just so that a static can be initialised with the call.
int registerTypes() {
    qDBusRegisterMetaType<NmDialUp::Settings>();
    return 0;
}

// A list of paths can arrive still packed as a raw bus argument or already unpacked, so both forms
// are taken. A value of another type gives an empty list.
QList<QDBusObjectPath> pathList(const QVariant& v) {
    if (v.canConvert<QDBusArgument>()) return qdbus_cast<QList<QDBusObjectPath>>(v.value<QDBusArgument>());
    return v.value<QList<QDBusObjectPath>>();
}

// The dial-up code for a failed activation, by the active connection's and the device's reasons.
int codeFor(uint activeReason, uint deviceReason) {
    // The device's reason is tried first because it says more about the line: device reason 23
    // with active reason 6 gives LineBusy, not NoAnswer. A reason not listed here, such as the 0
    // used when none could be read, falls through to the second switch, where active reason 9
    // gives Authentication.
    switch (deviceReason) {
    case 7:
        return DialUp::Authentication; // no secrets
    case 13:
        return DialUp::PortDisconnected; // PPP disconnected
    case 23:
        return DialUp::LineBusy; // modem busy
    case 24:
        return DialUp::NoDialtone;
    case 25:
        return DialUp::NoCarrier;
    case 26:
        return DialUp::NoAnswer; // dial time-out
    default:
        break;
    }
    switch (activeReason) {
    case 9:  // no secrets
    case 10: // login failed
        return DialUp::Authentication;
    case 6: // connect time-out
    case 7: // service start time-out
        return DialUp::NoAnswer;
    case 3: // device disconnected
        return DialUp::PortDisconnected;
    case 11: // connection removed
        return DialUp::CannotFindPhonebookEntry;
    default:
        return DialUp::NoAnswer;
    }
}

} // namespace

NmDialUp::NmDialUp(EventPump& pump, QDBusConnection bus, QStringList routeFiles)
    : pump_(pump), bus_(std::move(bus)), routeFiles_(std::move(routeFiles)) {
    static const int once = registerTypes();
    (void)once;
    // Both subscriptions are made before the first read of the state, so a change that comes
    // between them and the read is not lost.
    bus_.connect(kService, kPath, kIface, QStringLiteral("StateChanged"), this, SLOT(onStateChanged(uint)));
    auto* watcher = new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &NmDialUp::onServiceOwnerChanged);
    refreshState();
}

NmDialUp::~NmDialUp() = default;

// Matches the connection type only. A bluetooth profile passes whatever it holds; dialGroup later
// finds out whether it has gsm or cdma values.
bool NmDialUp::isDialUpKind(const QString& type) {
    return type == QLatin1String("gsm") || type == QLatin1String("cdma") || type == QLatin1String("pppoe") ||
           type == QLatin1String("bluetooth");
}

// Asks without blocking, so the constructor returns before the answer is in. Until then nmPresent_
// is false and isOnline goes by the route files.
void NmDialUp::refreshState() {
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kProps, QStringLiteral("Get"));
    m << kIface << QStringLiteral("State");
    auto* w = new QDBusPendingCallWatcher(bus_.asyncCall(m), this);
    connect(w, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // An error counts as the service being absent. The old nmState_ may then stay, since
        // isOnline does not read it while nmPresent_ is false.
        nmPresent_ = !reply.isError();
        if (nmPresent_) nmState_ = reply.value().variant().toUInt();
        call->deleteLater();
    });
}

void NmDialUp::onActiveStateChanged(uint state, uint reason) {
    watch_.state = state;
    watch_.reason = reason;
    // Tells waitActive that a signal has already set the state, so the value it polls must not
    // replace it.
    watch_.seen = true;
}

void NmDialUp::onStateChanged(uint state) {
    // The signal itself proves that the service is running, even if the first read failed.
    nmPresent_ = true;
    nmState_ = state;
}

void NmDialUp::onServiceOwnerChanged(const QString&, const QString&, const QString& newOwner) {
    // A new owner is a new service process, so the cached state of the old one is void. An empty
    // new owner means that the service has left the bus, and there is nothing to ask.
    nmPresent_ = false;
    nmState_ = 0;
    if (!newOwner.isEmpty()) refreshState();
}

// Scans the table line by line for a default route marked as up. A file that cannot be opened
// counts as having none.
bool NmDialUp::hasDefaultRoute(const QString& routeFile) {
    QFile f(routeFile);
    if (!f.open(QIODevice::ReadOnly)) return false;
    // The two tables have different columns, and the end of the file name decides which layout is
    // read.
    const bool v6 = routeFile.endsWith(QLatin1String("ipv6_route"));
    for (const QByteArray& line : f.readAll().split('\n')) {
        // Columns are parted by tabs or by runs of spaces; simplified() makes each gap one space,
        // so the indexes below hold.
        const QList<QByteArray> cols = line.simplified().split(' ');
        if (v6) {
            // destination, prefix length, ..., flags (8), interface (9)
            if (cols.size() < 10) continue;
            // An IPv6 default route is an all-zero destination with prefix length 00. The loopback
            // entry is passed over because the kernel can list a default route there that leads
            // nowhere. The flags are hexadecimal and their lowest bit means up: 00000003 passes,
            // 00200200 does not.
            if (cols[0] == QByteArray(32, '0') && cols[1] == "00" && cols[9] != "lo" &&
                (cols[8].toUInt(nullptr, 16) & 1u))
                return true;
        } else {
            // Iface Destination Gateway Flags ...
            if (cols.size() < 4 || cols[0] == "Iface") continue;
            if (cols[1] == "00000000" && (cols[3].toUInt(nullptr, 16) & 1u)) return true;
        }
    }
    return false;
}

bool NmDialUp::isOnline() {
    // While NetworkManager is there its word is final: in state 50 the answer is false even if a
    // route file holds a default route.
    if (nmPresent_) return nmState_ == kConnectedSite || nmState_ == kConnectedGlobal;
    return std::any_of(routeFiles_.begin(), routeFiles_.end(),
                       [](const QString& f) { return hasDefaultRoute(f); });
}

// An empty string means that dialling is available. The bus is tested first because without a
// connection there is no interface to ask about the service.
QString NmDialUp::unavailableReason() {
    if (!bus_.isConnected()) return QStringLiteral("no system bus");
    const QDBusConnectionInterface* names = bus_.interface();
    if (!names || !names->isServiceRegistered(kService)) return QStringLiteral("NetworkManager not running");
    return {};
}

// Makes one blocking call for the list and one more for each connection, so the result is a
// snapshot and can be out of date once returned. If the list cannot be read the result is empty,
// just as when there are no profiles.
QList<NmDialUp::Profile> NmDialUp::profiles() {
    QList<Profile> out;
    const QDBusMessage reply = bus_.call(QDBusMessage::createMethodCall(
        kService, kSettingsPath, kSettingsIface, QStringLiteral("ListConnections")));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return out;
    for (const QDBusObjectPath& path : pathList(reply.arguments().first())) {
        const QDBusMessage s = bus_.call(
            QDBusMessage::createMethodCall(kService, path.path(), kConnIface, QStringLiteral("GetSettings")));
        // A profile that cannot be read, perhaps deleted since the list was made, is left out and
        // the others are kept.
        if (s.type() != QDBusMessage::ReplyMessage || s.arguments().isEmpty()) continue;
        Profile p;
        p.path = path.path();
        p.settings = qdbus_cast<Settings>(s.arguments().first().value<QDBusArgument>());
        const QVariantMap conn = p.settings.value(QStringLiteral("connection"));
        p.id = conn.value(QStringLiteral("id")).toString();
        p.uuid = conn.value(QStringLiteral("uuid")).toString();
        p.type = conn.value(QStringLiteral("type")).toString();
        if (isDialUpKind(p.type)) out << p;
    }
    // Names need not be unique, so the UUID settles ties. This fixes which of two profiles of one
    // name profile() returns and which autodial prefers at equal priority.
    std::sort(out.begin(), out.end(), [](const Profile& a, const Profile& b) {
        return a.id != b.id ? a.id < b.id : a.uuid < b.uuid;
    });
    return out;
}

std::optional<NmDialUp::Profile> NmDialUp::profile(const QString& id) {
    for (const Profile& p : profiles())
        if (p.id == id) return p;
    return std::nullopt;
}

// For kinds other than bluetooth the type is also the name of the settings group. An empty result
// means that the profile has no group with dialling values, and callers must check for it before
// writing to the settings.
QString NmDialUp::dialGroup(const Profile& p) {
    if (p.type != QLatin1String("bluetooth")) return p.type;
    if (p.settings.contains(QStringLiteral("gsm"))) return QStringLiteral("gsm");
    if (p.settings.contains(QStringLiteral("cdma"))) return QStringLiteral("cdma");
    return QString();
}

QStringList NmDialUp::entries() {
    QStringList out;
    for (const Profile& p : profiles())
        out << p.id;
    return out;
}

// The user name comes from the stored settings, but the password needs a call of its own because
// GetSettings leaves secrets out. A failed secrets call still returns 0, with an empty password.
// For an unknown entry both output values are left untouched.
int NmDialUp::entryDialParams(const QString& entry, QString& user, QString& password) {
    const std::optional<Profile> p = profile(entry);
    if (!p) return CannotFindPhonebookEntry;
    const QString group = dialGroup(*p);
    user = p->settings.value(group).value(QStringLiteral("username")).toString();
    password.clear();
    if (group.isEmpty()) return 0;
    // Stored secrets only: a secret that would need asking reads as none.
    QDBusMessage m =
        QDBusMessage::createMethodCall(kService, p->path, kConnIface, QStringLiteral("GetSecrets"));
    m << group;
    const QDBusMessage reply = bus_.call(m);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        const Settings secrets = qdbus_cast<Settings>(reply.arguments().first().value<QDBusArgument>());
        password = secrets.value(group).value(QStringLiteral("password")).toString();
    }
    return 0;
}

int NmDialUp::entryPhone(const QString& entry, QString& areaCode, QString& phone) {
    const std::optional<Profile> p = profile(entry);
    if (!p) return CannotFindPhonebookEntry;
    // The number is stored in one piece, so there is no area code to report. A profile without a
    // number gives an empty phone and still returns 0.
    areaCode.clear();
    phone = p->settings.value(dialGroup(*p)).value(QStringLiteral("number")).toString();
    return 0;
}

// Goes through the active connections until one has the given UUID, and returns its bus path, or
// an empty string if none matches or the list cannot be read. When a UUID is given, state is
// written only on a match, so the caller must set it beforehand.
QString NmDialUp::activeOf(const QString& uuid, uint* state) {
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kProps, QStringLiteral("Get"));
    m << kIface << QStringLiteral("ActiveConnections");
    const QDBusMessage reply = bus_.call(m);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return QString();
    const QVariant v = reply.arguments().first().value<QDBusVariant>().variant();
    for (const QDBusObjectPath& a : pathList(v)) {
        QDBusMessage g = QDBusMessage::createMethodCall(kService, a.path(), kProps, QStringLiteral("GetAll"));
        g << kActiveIface;
        const QDBusMessage r = bus_.call(g);
        // A connection may end between the listing and this call; it is then skipped.
        if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) continue;
        const QVariantMap props = qdbus_cast<QVariantMap>(r.arguments().first().value<QDBusArgument>());
        if (uuid.isEmpty() || props.value(QStringLiteral("Uuid")).toString() == uuid) {
            if (state) *state = props.value(QStringLiteral("State")).toUInt();
            if (!uuid.isEmpty()) return a.path();
        }
    }
    return QString();
}

DialUp::DialResult NmDialUp::waitActive(const QString& activePath, qint64 limitMs) {
    // The reset must come before the subscription. A seen flag left from an earlier dial would
    // make the polled state below be ignored.
    watch_ = Watch{};
    Watch& watch = watch_;
    bus_.connect(kService, activePath, kActiveIface, QStringLiteral("StateChanged"), this,
                 SLOT(onActiveStateChanged(uint, uint)));
    // The state may have moved before the watch was in place.
    QDBusMessage g = QDBusMessage::createMethodCall(kService, activePath, kProps, QStringLiteral("Get"));
    g << kActiveIface << QStringLiteral("State");
    const QDBusMessage r = bus_.call(g);
    // A signal that has already arrived is newer than the polled value and wins. With an error
    // reply the reason stays 0, so the wait ends at once and the code comes from the device's
    // reason or the default.
    if (r.type() == QDBusMessage::ReplyMessage && !r.arguments().isEmpty() && !watch.seen)
        watch.state = r.arguments().first().value<QDBusVariant>().variant().toUInt();
    else if (r.type() == QDBusMessage::ErrorMessage && !watch.seen)
        watch.state = kDeactivated; // gone already
    // The device, for the modem's own reason when the dial fails.
    QString device;
    QDBusMessage d = QDBusMessage::createMethodCall(kService, activePath, kProps, QStringLiteral("Get"));
    d << kActiveIface << QStringLiteral("Devices");
    // The device is looked up before the wait because the active connection may be gone from the
    // bus after a failure. Only the first device is used; without one, the active connection's
    // reason decides alone.
    const QDBusMessage dr = bus_.call(d);
    if (dr.type() == QDBusMessage::ReplyMessage && !dr.arguments().isEmpty()) {
        const QList<QDBusObjectPath> devs = pathList(dr.arguments().first().value<QDBusVariant>().variant());
        if (!devs.isEmpty()) device = devs.first().path();
    }

    // In-between states keep the wait going. The request may have used up the whole limit: 120000
    // ms less 120500 ms spent is -500, which is raised to 0.
    const bool ended =
        pump_.waitUntil([&watch] { return watch.state == kActivated || watch.state == kDeactivated; },
                        std::max<qint64>(0, limitMs));
    // The slot is not told which connection a signal came from, so a subscription left in place
    // could write a late change of this connection into the next dial's watch.
    bus_.disconnect(kService, activePath, kActiveIface, QStringLiteral("StateChanged"), this,
                    SLOT(onActiveStateChanged(uint, uint)));
    if (!ended) {
        // Give up the half-made connection so it does not come up later unseen.
        QDBusMessage m =
            QDBusMessage::createMethodCall(kService, kPath, kIface, QStringLiteral("DeactivateConnection"));
        m << QVariant::fromValue(QDBusObjectPath(activePath));
        bus_.call(m);
        return DialResult{NoAnswer, false};
    }
    if (watch.state == kActivated) return DialResult{Success, false};
    uint deviceReason = 0;
    if (!device.isEmpty()) {
        QDBusMessage m = QDBusMessage::createMethodCall(kService, device, kProps, QStringLiteral("Get"));
        m << kDeviceIface << QStringLiteral("StateReason");
        const QDBusMessage rr = bus_.call(m);
        if (rr.type() == QDBusMessage::ReplyMessage && !rr.arguments().isEmpty()) {
            const QVariant v = rr.arguments().first().value<QDBusVariant>().variant();
            // StateReason is a structure of two numbers, the state and the reason. They must be
            // read in that order, and the state is dropped. If any step fails, deviceReason stays
            // 0 and codeFor turns to the active connection's reason.
            if (v.canConvert<QDBusArgument>()) {
                const QDBusArgument arg = v.value<QDBusArgument>();
                uint st = 0;
                arg.beginStructure();
                arg >> st >> deviceReason;
                arg.endStructure();
            }
        }
    }
    return DialResult{codeFor(watch.reason, deviceReason), false};
}

DialUp::DialResult NmDialUp::activate(const Profile& p, const DialRequest* overrides) {
    uint state = 0;
    // A connection that is already up is not dialled again, and the true in the result marks this.
    // One that is still coming up does not count and goes on to a new request.
    if (!activeOf(p.uuid, &state).isEmpty() && state == kActivated) return DialResult{Success, true};

    QDBusMessage m;
    if (overrides) {
        // A volatile copy carries the values, so the stored profile never changes.
        Settings copy = p.settings;
        QVariantMap& conn = copy[QStringLiteral("connection")];
        // The copy needs its own UUID so as not to clash with the stored profile, and autoconnect
        // is off so that NetworkManager does not bring it up by itself.
        conn[QStringLiteral("uuid")] = QUuid::createUuid().toString(QUuid::WithoutBraces);
        conn[QStringLiteral("autoconnect")] = false;
        const QString group = dialGroup(p);
        if (!group.isEmpty()) {
            QVariantMap& g = copy[group];
            // Only values that were given replace stored ones: a request with just a phone number
            // keeps the profile's user name.
            if (!overrides->user.isEmpty()) g[QStringLiteral("username")] = overrides->user;
            if (!overrides->password.isEmpty()) {
                g[QStringLiteral("password")] = overrides->password;
                // Flags of 0 mean that NetworkManager holds the password itself, so it uses the
                // one sent here and does not ask an agent. The value must be unsigned to match the
                // setting's type on the bus.
                g[QStringLiteral("password-flags")] = 0u;
            }
            if (!overrides->phone.isEmpty()) g[QStringLiteral("number")] = overrides->phone;
        }
        m = QDBusMessage::createMethodCall(kService, kPath, kIface,
                                           QStringLiteral("AddAndActivateConnection2"));
        QVariantMap options;
        // NetworkManager drops a volatile profile once it is disconnected, so nothing here has to
        // delete it.
        options[QStringLiteral("persist")] = QStringLiteral("volatile");
        // The path "/" stands for none: NetworkManager picks the device itself, and no specific
        // object is named.
        m << QVariant::fromValue(copy) << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))
          << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/"))) << options;
    } else {
        m = QDBusMessage::createMethodCall(kService, kPath, kIface, QStringLiteral("ActivateConnection"));
        m << QVariant::fromValue(QDBusObjectPath(p.path))
          << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")))
          << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")));
    }
    // One limit for the whole dial: the request and the connection coming up.
    const qint64 start = pump_.clock().monotonicMs();
    QDBusPendingCallWatcher call(bus_.asyncCall(m, int(dialLimitMs_)));
    bool done = false;
    connect(&call, &QDBusPendingCallWatcher::finished, this, [&done] { done = true; });
    // isFinished() covers a reply that came in before the signal was connected. Waiting in the
    // pump keeps the program's events running during the dial.
    if (!pump_.waitUntil([&done, &call] { return done || call.isFinished(); }, dialLimitMs_))
        return DialResult{NoAnswer, false};
    const QDBusMessage reply = call.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        const QString err = reply.errorName();
        // An error about secrets means that the login values were missing or not accepted. Other
        // refusals are reported as an entry that cannot be used.
        if (err.contains(QLatin1String("NoSecrets")) || err.contains(QLatin1String("Secret")))
            return DialResult{Authentication, false};
        return DialResult{CannotFindPhonebookEntry, false};
    }
    // AddAndActivateConnection2 answers with the new profile's path first and the active
    // connection second, while ActivateConnection gives the active connection alone. A reply too
    // short for the index gives an empty path, which the next check catches.
    const QString activePath = overrides ? reply.arguments().value(1).value<QDBusObjectPath>().path()
                                         : reply.arguments().first().value<QDBusObjectPath>().path();
    if (activePath.isEmpty()) return DialResult{CannotFindPhonebookEntry, false};
    // Only the time left is passed on: if the request took 5000 ms of 120000, the connection has
    // 115000 ms to come up.
    return waitActive(activePath, dialLimitMs_ - (pump_.clock().monotonicMs() - start));
}

DialUp::DialResult NmDialUp::dial(const DialRequest& request) {
    const std::optional<Profile> p = profile(request.entry);
    if (!p) return DialResult{CannotFindPhonebookEntry, false};
    // One value given is enough to dial through a copy. With none, the stored profile itself is
    // activated with its own secrets.
    const bool override = !request.user.isEmpty() || !request.password.isEmpty() || !request.phone.isEmpty();
    return activate(*p, override ? &request : nullptr);
}

// Returns how many hang-up requests were accepted, without waiting for the connections to end. The
// 0 for an unreadable list looks the same as the 0 for nothing to hang up.
int NmDialUp::hangupAll() {
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kProps, QStringLiteral("Get"));
    m << kIface << QStringLiteral("ActiveConnections");
    const QDBusMessage reply = bus_.call(m);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return 0;
    int n = 0;
    for (const QDBusObjectPath& a : pathList(reply.arguments().first().value<QDBusVariant>().variant())) {
        QDBusMessage g = QDBusMessage::createMethodCall(kService, a.path(), kProps, QStringLiteral("Get"));
        g << kActiveIface << QStringLiteral("Type");
        const QDBusMessage r = bus_.call(g);
        // A connection whose type cannot be read is left alone, as it might not be dial-up.
        if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) continue;
        if (!isDialUpKind(r.arguments().first().value<QDBusVariant>().variant().toString())) continue;
        QDBusMessage d =
            QDBusMessage::createMethodCall(kService, kPath, kIface, QStringLiteral("DeactivateConnection"));
        d << QVariant::fromValue(a);
        if (bus_.call(d).type() == QDBusMessage::ReplyMessage) ++n;
    }
    return n;
}

// Picks the profile with the highest autoconnect priority and dials it with its stored values,
// unless the machine is already online.
DialUp::DialResult NmDialUp::autodial() {
    if (isOnline()) return DialResult{Success, true};
    std::optional<Profile> best;
    qint64 bestPriority = 0;
    for (const Profile& p : profiles()) {
        const QVariantMap conn = p.settings.value(QStringLiteral("connection"));
        // NetworkManager leaves out settings that have their default value, so a missing
        // autoconnect reads as true and a missing priority as 0.
        if (!conn.value(QStringLiteral("autoconnect"), true).toBool()) continue;
        const qint64 priority = conn.value(QStringLiteral("autoconnect-priority"), 0).toLongLong();
        // The first candidate is taken whatever its priority; otherwise a lone profile at -10
        // would lose to the starting 0. The strict comparison keeps the earlier of equals:
        // priorities 0, 5, 5 choose the second profile.
        if (!best || priority > bestPriority) {
            best = p;
            bestPriority = priority;
        }
    }
    if (!best) return DialResult{CannotFindPhonebookEntry, false};
    return activate(*best, nullptr);
}
