/*
 * Runs a scripted NetworkManager in a child process on a private message bus and lets a test steer
 * and query it. The constructor starts a dbus-daemon, writes the script to a file and launches the
 * test's own executable again with an environment variable set. In that child, serveIfAsked()
 * finds the variable, builds a Service from the script and enters the event loop. Service answers
 * calls below the NetworkManager root path from its lists of profiles and active connections, and
 * sends signals as they change. That state lives in the child, so the parent's query methods go
 * through control(), a blocking call on a private interface.
 */
#include "FakeNetworkManager.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <QTimer>
#include <QUuid>

namespace {

using Settings = QMap<QString, QVariantMap>;

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kRoot = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kIface = QStringLiteral("org.freedesktop.NetworkManager");
const QString kSettingsIface = QStringLiteral("org.freedesktop.NetworkManager.Settings");
const QString kConnIface = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
const QString kActiveIface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString kDeviceIface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString kProps = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kControl = QStringLiteral("org.tq.FakeNM");
// Does two jobs: its value is the path of the script file, and its presence tells serveIfAsked()
// that this process is the service.
const char kScriptEnv[] = "TQ_FAKE_NM_SCRIPT";

// Travels over D-Bus as a structure of two unsigned integers. The two stream operators must keep
// the same field order, since D-Bus carries no field names.
struct StateReason {
    uint state = 0;
    uint reason = 0;
};
QDBusArgument& operator<<(QDBusArgument& a, const StateReason& r) {
    a.beginStructure();
    a << r.state << r.reason;
    a.endStructure();
    return a;
}
const QDBusArgument& operator>>(const QDBusArgument& a, StateReason& r) {
    a.beginStructure();
    a >> r.state >> r.reason;
    a.endStructure();
    return a;
}

} // namespace
// The macro specialises a Qt template and so must stand at global scope, which is why the unnamed
// namespace is closed before it and reopened after.
Q_DECLARE_METATYPE(StateReason)

namespace {

// Names the settings group that holds user name and number. A "bluetooth" profile keeps them under
// "gsm"; other types use a group named like the type itself.
QString groupOf(const QString& type) {
    return type == QLatin1String("bluetooth") ? QStringLiteral("gsm") : type;
}

// One virtual object serves the whole path tree, so no object is registered per profile or
// connection. Paths are worked out from list positions and serial numbers and looked up again on
// each call.
class Service : public QDBusVirtualObject {
public:
    // A profile's position in profiles_ determines its object path, so entries are not removed.
    // For a scripted profile the password is held here and not in settings, so that GetSettings
    // and Stored do not show it.
    struct Profile {
        QString id, type, uuid;
        Settings settings;
        QString password;
        bool refuseSecrets = false;
        bool isVolatile = false;
    };
    // A connection from its start until it goes down: state is 1 while the outcome is pending, 2
    // once up, and 4 just before the entry is removed. The id is a copy, so renaming the profile
    // later does not change it.
    struct Active {
        QString path, profilePath, uuid, type, id;
        uint state = 1;
        StateReason device;
    };

    // Script order decides the paths: the first profile becomes /Settings/1. No signal is sent
    // from here, because the object is not yet registered on the bus.
    Service(QDBusConnection bus, const QJsonObject& script) : bus_(std::move(bus)) {
        baseState_ = uint(script.value(QStringLiteral("state")).toInt(20));
        state_ = baseState_;
        for (const QJsonValue v : script.value(QStringLiteral("profiles")).toArray()) {
            const QJsonObject o = v.toObject();
            Profile p;
            p.id = o.value(QStringLiteral("id")).toString();
            p.type = o.value(QStringLiteral("type")).toString();
            // Without a "uuid" in the script a new one is made on each run, so a test that
            // compares uuids has to give its own.
            p.uuid =
                o.value(QStringLiteral("uuid")).toString(QUuid::createUuid().toString(QUuid::WithoutBraces));
            QVariantMap conn{{QStringLiteral("id"), p.id},
                             {QStringLiteral("type"), p.type},
                             {QStringLiteral("uuid"), p.uuid}};
            // Autoconnect and priority are copied only when the script has them, so a client can
            // tell a missing key from false or 0.
            if (o.contains(QStringLiteral("autoconnect")))
                conn[QStringLiteral("autoconnect")] = o.value(QStringLiteral("autoconnect")).toBool();
            if (o.contains(QStringLiteral("priority")))
                conn[QStringLiteral("autoconnect-priority")] = o.value(QStringLiteral("priority")).toInt();
            p.settings[QStringLiteral("connection")] = conn;
            QVariantMap group;
            if (o.contains(QStringLiteral("user")))
                group[QStringLiteral("username")] = o.value(QStringLiteral("user")).toString();
            if (o.contains(QStringLiteral("number")))
                group[QStringLiteral("number")] = o.value(QStringLiteral("number")).toString();
            // The group is stored even when empty; a wired profile without a user gets an empty
            // "802-3-ethernet" group.
            p.settings[groupOf(p.type)] = group;
            if (p.type == QLatin1String("bluetooth"))
                p.settings[QStringLiteral("bluetooth")] =
                    QVariantMap{{QStringLiteral("type"), QStringLiteral("dun")}};
            p.password = o.value(QStringLiteral("password")).toString();
            p.refuseSecrets = o.value(QStringLiteral("refuseSecrets")).toBool();
            profiles_ << p;
        }
        const QJsonObject outcomes = script.value(QStringLiteral("outcomes")).toObject();
        for (auto it = outcomes.begin(); it != outcomes.end(); ++it)
            for (const QJsonValue v : it.value().toArray())
                outcomes_[it.key()] << v.toObject();
        // An id that matches no profile is passed over. The state is set directly, not through
        // setActiveState(), which would send signals.
        for (const QJsonValue v : script.value(QStringLiteral("active")).toArray())
            for (int i = 0; i < profiles_.size(); ++i)
                if (profiles_[i].id == v.toString()) {
                    Active& a = newActive(i);
                    a.state = 2;
                }
        updateState(false);
    }

    QString introspect(const QString&) const override { return QString(); }

    // Returns true once the call has been answered, whether with a value or an error. On false
    // QtDBus sends an error reply itself, so a branch must not reply and then return false.
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& connection) override {
        const QString path = m.path(), iface = m.interface(), member = m.member();
        const QVariantList args = m.arguments();
        auto reply = [&](const QVariantList& out) { connection.send(m.createReply(out)); };
        auto fail = [&](const QString& name) {
            connection.send(m.createErrorReply(name, QStringLiteral("refused")));
        };

        // Tested before everything else and without looking at the path. These calls are not added
        // to calls_, so queries by a test do not show up in the log it checks.
        if (iface == kControl) {
            if (member == QLatin1String("Calls"))
                reply({calls_});
            else if (member == QLatin1String("ActiveIds")) {
                QStringList ids;
                // Entries still waiting for their outcome are listed too, since start() adds them
                // before its timer fires.
                for (const Active& a : active_)
                    ids << a.id;
                reply({ids});
            } else if (member == QLatin1String("Stored")) {
                // The first stored profile with this id wins. An unknown id, or one that belongs
                // only to volatile profiles, gives the empty string sent below.
                for (const Profile& p : profiles_)
                    if (p.id == args.value(0).toString() && !p.isVolatile) {
                        QJsonObject o;
                        for (auto g = p.settings.begin(); g != p.settings.end(); ++g)
                            o.insert(g.key(), QJsonObject::fromVariantMap(g.value()));
                        reply({QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact))});
                        return true;
                    }
                reply({QString()});
            } else if (member == QLatin1String("SetState")) {
                // Changes only the base state. With a dial-up line up, SetState 20 leaves the
                // global state at 70 and sends no signal; the 20 takes effect when that line goes
                // down.
                baseState_ = args.value(0).toUInt();
                updateState(true);
                reply({});
            } else
                return false;
            return true;
        }
        if (iface == kProps && member == QLatin1String("Get")) {
            // An invalid variant from property() stands for an unknown path as well as an unknown
            // property, and both get the same error.
            const QVariant v = property(path, args.value(0).toString(), args.value(1).toString());
            if (!v.isValid()) {
                fail(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"));
                return true;
            }
            // Get is declared to return a variant, so the value is wrapped; otherwise it would go
            // out under its own type and clients would fail to decode it.
            reply({QVariant::fromValue(QDBusVariant(v))});
            return true;
        }
        // Answered for active connections only; the root and device paths get the error.
        if (iface == kProps && member == QLatin1String("GetAll")) {
            const Active* a = activeAt(path);
            if (!a) {
                fail(QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"));
                return true;
            }
            QVariantMap all{{QStringLiteral("State"), a->state},
                            {QStringLiteral("Type"), a->type},
                            {QStringLiteral("Uuid"), a->uuid},
                            {QStringLiteral("Id"), a->id}};
            reply({all});
            return true;
        }
        // Volatile profiles are left out but still take up a number: with three profiles and the
        // second volatile, the list holds /Settings/1 and /Settings/3.
        if (path == kRoot + QStringLiteral("/Settings") && member == QLatin1String("ListConnections")) {
            QList<QDBusObjectPath> out;
            for (int i = 0; i < profiles_.size(); ++i)
                if (!profiles_[i].isVolatile) out << QDBusObjectPath(profilePath(i));
            reply({QVariant::fromValue(out)});
            return true;
        }
        if (iface == kConnIface) {
            const int i = profileAt(path);
            if (i < 0) return false;
            if (member == QLatin1String("GetSettings")) {
                reply({QVariant::fromValue(profiles_[i].settings)});
                return true;
            }
            if (member == QLatin1String("GetSecrets")) {
                if (profiles_[i].refuseSecrets) {
                    fail(QStringLiteral("org.freedesktop.NetworkManager.AgentManager.NoSecrets"));
                    return true;
                }
                Settings s;
                // The caller's group name is echoed back, so the password arrives in whichever
                // group was asked for.
                s[args.value(0).toString()] =
                    QVariantMap{{QStringLiteral("password"), profiles_[i].password}};
                reply({QVariant::fromValue(s)});
                return true;
            }
            return false;
        }
        if (path == kRoot && iface == kIface) {
            if (member == QLatin1String("ActivateConnection")) {
                const int i = profileAt(qdbus_cast<QDBusObjectPath>(args.value(0)).path());
                if (i < 0) {
                    fail(QStringLiteral("org.freedesktop.NetworkManager.UnknownConnection"));
                    return true;
                }
                // Logged before the outcome is chosen, so an activation the script refuses is
                // recorded as well. A call for an unknown profile is not.
                calls_ << QStringLiteral("activate ") + profiles_[i].id;
                start(m, connection, i, false);
                return true;
            }
            if (member == QLatin1String("AddAndActivateConnection2")) {
                // QtDBus delivers map arguments undecoded as QDBusArgument, hence the explicit
                // casts. Settings are argument 0 and options argument 3.
                const Settings s = qdbus_cast<Settings>(args.value(0).value<QDBusArgument>());
                const QVariantMap options = qdbus_cast<QVariantMap>(args.value(3).value<QDBusArgument>());
                Profile p;
                p.settings = s;
                const QVariantMap conn = s.value(QStringLiteral("connection"));
                p.id = conn.value(QStringLiteral("id")).toString();
                p.type = conn.value(QStringLiteral("type")).toString();
                p.uuid = conn.value(QStringLiteral("uuid")).toString();
                p.isVolatile =
                    options.value(QStringLiteral("persist")).toString() == QLatin1String("volatile");
                const QVariantMap g = s.value(groupOf(p.type));
                // The arg() overload taking several strings fills all places in one pass, so a
                // password containing "%4" is logged as it is. Chained single calls would replace
                // it.
                calls_ << QStringLiteral("add %1 user=%2 password=%3 number=%4 persist=%5")
                              .arg(p.id, g.value(QStringLiteral("username")).toString(),
                                   g.value(QStringLiteral("password")).toString(),
                                   g.value(QStringLiteral("number")).toString(),
                                   options.value(QStringLiteral("persist")).toString());
                // Appended before start(), which works by index. The profile stays in the list
                // even when the scripted outcome is "error".
                profiles_ << p;
                start(m, connection, int(profiles_.size()) - 1, true);
                return true;
            }
            if (member == QLatin1String("DeactivateConnection")) {
                const QString a = qdbus_cast<QDBusObjectPath>(args.value(0)).path();
                for (int k = 0; k < active_.size(); ++k)
                    if (active_[k].path == a) {
                        // The log line has to come first: setActiveState() with state 4 removes
                        // entry k, after which the index no longer refers to this connection. For
                        // the same reason the loop is left at once.
                        calls_ << QStringLiteral("deactivate ") + active_[k].id;
                        setActiveState(k, 4, 2);
                        reply({});
                        return true;
                    }
                fail(QStringLiteral("org.freedesktop.NetworkManager.ConnectionNotActive"));
                return true;
            }
        }
        return false;
    }

private:
    // Numbers start at 1, so index 0 is /Settings/1. profileAt() goes the other way by comparing
    // these strings and returns -1 when none fits.
    QString profilePath(int i) const { return kRoot + QStringLiteral("/Settings/%1").arg(i + 1); }
    int profileAt(const QString& path) const {
        for (int i = 0; i < profiles_.size(); ++i)
            if (profilePath(i) == path) return i;
        return -1;
    }
    // The pointer leads into active_ and holds only until that list changes; null means no such
    // connection.
    Active* activeAt(const QString& path) {
        for (Active& a : active_)
            if (a.path == path) return &a;
        return nullptr;
    }
    // Adds the connection in state 1 without a signal. The serial number only grows, so a path is
    // not used again and a late timer cannot hit a newer connection. The returned reference is
    // good until active_ next changes.
    Active& newActive(int i) {
        Active a;
        a.path = kRoot + QStringLiteral("/ActiveConnection/%1").arg(++activeSerial_);
        a.profilePath = profilePath(i);
        a.uuid = profiles_[i].uuid;
        a.type = profiles_[i].type;
        a.id = profiles_[i].id;
        active_ << a;
        return active_.last();
    }

    QVariant property(const QString& path, const QString& iface, const QString& name) {
        if (path == kRoot && iface == kIface) {
            if (name == QLatin1String("State")) return state_;
            if (name == QLatin1String("ActiveConnections")) {
                QList<QDBusObjectPath> out;
                for (const Active& a : active_)
                    out << QDBusObjectPath(a.path);
                return QVariant::fromValue(out);
            }
        }
        // Device and active connection share their last path part: /Devices/3 belongs to
        // /ActiveConnection/3. The property name is not checked here; each one yields the state
        // and reason pair.
        if (path.startsWith(kRoot + QStringLiteral("/Devices/"))) {
            const QString activePath =
                kRoot + QStringLiteral("/ActiveConnection/") + path.section(QLatin1Char('/'), -1);
            // The saved reason lets a client ask why a line failed after its entry is gone. A live
            // connection takes precedence, and an unknown device reads as 0, 0 instead of an
            // error.
            const auto it = lastReasons_.find(activePath);
            StateReason r = it == lastReasons_.end() ? StateReason{} : it.value();
            if (const Active* a = activeAt(activePath)) r = a->device;
            return QVariant::fromValue(r);
        }
        if (const Active* a = activeAt(path)) {
            if (name == QLatin1String("State")) return a->state;
            if (name == QLatin1String("Type")) return a->type;
            if (name == QLatin1String("Uuid")) return a->uuid;
            if (name == QLatin1String("Devices")) {
                const QList<QDBusObjectPath> devs{QDBusObjectPath(kRoot + QStringLiteral("/Devices/") +
                                                                  a->path.section(QLatin1Char('/'), -1))};
                return QVariant::fromValue(devs);
            }
        }
        return QVariant();
    }

    // Answers the call and plays the next scripted outcome for the profile's id. With [fail, ok]
    // scripted, the first activation fails, the second succeeds, and later ones succeed by the
    // default.
    void start(const QDBusMessage& m, const QDBusConnection& connection, int i, bool added) {
        QJsonObject outcome{{QStringLiteral("result"), QStringLiteral("ok")}};
        QList<QJsonObject>& queue = outcomes_[profiles_[i].id];
        if (!queue.isEmpty()) outcome = queue.takeFirst();
        const QString result = outcome.value(QStringLiteral("result")).toString();
        // The call itself is refused: no active connection is created and no signal follows.
        if (result == QLatin1String("error")) {
            connection.send(m.createErrorReply(
                outcome.value(QStringLiteral("error"))
                    .toString(QStringLiteral("org.freedesktop.NetworkManager.PermissionDenied")),
                QStringLiteral("refused")));
            return;
        }
        Active& a = newActive(i);
        // Copied because the timer runs after this reference may have become invalid.
        const QString activePath = a.path;
        const QDBusObjectPath ap(activePath);
        // The reply goes out before the outcome, so the caller learns the path before the signal
        // about it. AddAndActivateConnection2 returns profile path, active path and a map;
        // ActivateConnection returns the active path alone.
        if (added)
            connection.send(m.createReply({QVariant::fromValue(QDBusObjectPath(profilePath(i))),
                                           QVariant::fromValue(ap), QVariantMap()}));
        else
            connection.send(m.createReply({QVariant::fromValue(ap)}));
        const int delay = outcome.value(QStringLiteral("delayMs")).toInt(50);
        // Anything other than "ok" is a failure at this point, including an outcome object without
        // a "result".
        const bool ok = result == QLatin1String("ok");
        const uint acReason = uint(outcome.value(QStringLiteral("acReason")).toInt(3));
        const uint devReason = uint(outcome.value(QStringLiteral("deviceReason")).toInt(0));
        // Looks the connection up by path because indexes shift when another entry is removed. If
        // it was deactivated during the delay, nothing is found and the outcome is dropped.
        QTimer::singleShot(delay, [this, activePath, ok, acReason, devReason] {
            for (int k = 0; k < active_.size(); ++k)
                if (active_[k].path == activePath) {
                    if (ok) {
                        setActiveState(k, 2, 1);
                    } else {
                        // Must be set before the state change, which saves this value to
                        // lastReasons_ and removes the entry.
                        active_[k].device = StateReason{120, devReason};
                        setActiveState(k, 4, acReason);
                    }
                    return;
                }
        });
    }

    // Signals the connection's change first and the global state after it. With state 4 the entry
    // is removed, so k must not be used after the call.
    void setActiveState(int k, uint state, uint reason) {
        active_[k].state = state;
        QDBusMessage sig =
            QDBusMessage::createSignal(active_[k].path, kActiveIface, QStringLiteral("StateChanged"));
        sig << state << reason;
        bus_.send(sig);
        if (state == 4) {
            lastReasons_[active_[k].path] = active_[k].device;
            // Copied out because the entry is destroyed on the next line, yet its profile is still
            // to be found.
            const QString pp = active_[k].profilePath;
            active_.removeAt(k);
            // A volatile copy goes with its connection.
            const int i = profileAt(pp);
            // Removing the profile would renumber the paths of those behind it, so it is renamed
            // instead. Its old id then no longer finds it, nor does it draw on outcomes scripted
            // for that id.
            if (i >= 0 && profiles_[i].isVolatile) profiles_[i].id += QStringLiteral(" (gone)");
        }
        updateState(true);
    }

    // Works out the global state afresh from active_ and baseState_. With base 20, a "gsm"
    // connection reaching state 2 gives 70, and its end gives 20 again. Wired and wireless
    // connections do not count, so they leave the base state in force.
    void updateState(bool announce) {
        bool dialUp = false;
        for (const Active& a : active_)
            if (a.state == 2 && a.type != QLatin1String("802-3-ethernet") &&
                a.type != QLatin1String("802-11-wireless"))
                dialUp = true;
        const uint next = dialUp ? 70u : baseState_;
        // An unchanged state sends no signal: with base 70, a mobile line coming up goes from 70
        // to 70 silently.
        if (next == state_ && announce) return;
        state_ = next;
        if (!announce) return;
        QDBusMessage sig = QDBusMessage::createSignal(kRoot, kIface, QStringLiteral("StateChanged"));
        sig << state_;
        bus_.send(sig);
    }

    // Carries the signals; replies use the connection handed in with each message.
    QDBusConnection bus_;
    // Append-only, because positions determine object paths.
    QList<Profile> profiles_;
    QList<Active> active_;
    // Outcomes still to be played, by profile id; start() takes them from the front.
    QMap<QString, QList<QJsonObject>> outcomes_;
    // Keyed by active connection path and filled when a connection ends.
    QMap<QString, StateReason> lastReasons_;
    QStringList calls_;
    // The state without a dial-up line, while state_ below is the value clients read and were last
    // told.
    uint baseState_ = 20;
    uint state_ = 20;
    int activeSerial_ = 0;
};

// Qt returns the existing connection when the name is already in use, so the address counts only
// for the first call. The destructor closes it, and two instances must not be queried side by
// side.
QDBusMessage control(const QString& address, const QString& member, const QVariantList& args = {}) {
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("tq-fake-nm-control"));
    QDBusMessage m = QDBusMessage::createMethodCall(kService, kRoot, kControl, member);
    m.setArguments(args);
    return bus.call(m);
}

} // namespace

// Exit codes 2 to 5 tell which step failed: reading the script, reaching the bus, registering the
// object or taking the name. The application object is made after the check, so a test's main()
// can create its own.
int FakeNetworkManager::serveIfAsked(int argc, char** argv) {
    const QByteArray scriptFile = qgetenv(kScriptEnv);
    if (scriptFile.isEmpty()) return -1;
    QCoreApplication app(argc, argv);
    // Without these registrations QtDBus could not marshal the two types, so they come before any
    // message is handled.
    qDBusRegisterMetaType<Settings>();
    qDBusRegisterMetaType<StateReason>();
    QFile f(QString::fromLocal8Bit(scriptFile));
    if (!f.open(QIODevice::ReadOnly)) return 2;
    // Text that is not valid JSON yields an empty object: no profiles and state 20.
    const QJsonObject script = QJsonDocument::fromJson(f.readAll()).object();
    QDBusConnection bus = QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS"),
                                                        QStringLiteral("tq-fake-nm"));
    if (!bus.isConnected()) return 3;
    Service service(bus, script);
    // SubPath routes calls for every path below the root to this one object.
    if (!bus.registerVirtualObject(kRoot, &service, QDBusConnection::SubPath)) return 4;
    // Taken last, because the parent waits for this name and starts its test as soon as it
    // appears.
    if (!bus.registerService(kService)) return 5;
    return app.exec();
}

// Each failed step returns early and leaves started_ false, so a test has to check started()
// before relying on the service.
FakeNetworkManager::FakeNetworkManager(const QJsonObject& script) {
    const QString conf = dir_.filePath(QStringLiteral("bus.conf"));
    QFile c(conf);
    if (!c.open(QIODevice::WriteOnly)) return;
    // The socket is created in the temporary folder, and the policy lets a client own any name,
    // which the child needs to take the NetworkManager one.
    c.write(QStringLiteral(
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                "eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                .arg(dir_.path())
                .toUtf8());
    c.close();
    daemon_.setProgram(QStringLiteral("dbus-daemon"));
    // Staying in the foreground keeps the daemon a direct child that terminate() can reach. The
    // address is printed because the daemon picks the socket's file name itself.
    daemon_.setArguments({QStringLiteral("--config-file=") + conf, QStringLiteral("--nofork"),
                          QStringLiteral("--print-address=1")});
    daemon_.start();
    if (!daemon_.waitForStarted(5000)) return;
    QElapsedTimer t;
    t.start();
    // Waits up to five seconds for a complete line; a partial one would give a cut-off address.
    while (!daemon_.canReadLine() && t.elapsed() < 5000)
        daemon_.waitForReadyRead(100);
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (address_.isEmpty()) return;
    // Has to happen before this process first opens the system bus, since Qt keeps that connection
    // once made.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address_.toUtf8());

    const QString scriptFile = dir_.filePath(QStringLiteral("script.json"));
    QFile s(scriptFile);
    if (!s.open(QIODevice::WriteOnly)) return;
    s.write(QJsonDocument(script).toJson());
    s.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set for the child alone. In this process the variable stays as it was, so the test does not
    // take itself for the service.
    env.insert(QString::fromLatin1(kScriptEnv), scriptFile);
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address_);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    service_.setProcessEnvironment(env);
    service_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    service_.setProgram(QCoreApplication::applicationFilePath());
    service_.start();
    if (!service_.waitForStarted(5000)) return;
    QDBusConnection bus = QDBusConnection::connectToBus(address_, QStringLiteral("tq-fake-nm-watch"));
    t.restart();
    // Polls every 20 ms for up to ten seconds. A child that exits early is not noticed here; the
    // wait then runs its full time and started_ stays false.
    while (t.elapsed() < 10'000) {
        if (bus.interface() && bus.interface()->isServiceRegistered(kService)) {
            started_ = true;
            break;
        }
        QThread::msleep(20);
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("tq-fake-nm-watch"));
}

// Drops the control connection first, so that a later instance does not get this bus under the
// same name. The service is stopped before the daemon it is connected to, and the temporary folder
// is removed after this body, once both have been dealt with.
FakeNetworkManager::~FakeNetworkManager() {
    QDBusConnection::disconnectFromBus(QStringLiteral("tq-fake-nm-control"));
    if (service_.state() != QProcess::NotRunning) {
        service_.terminate();
        if (!service_.waitForFinished(3000)) service_.kill();
        service_.waitForFinished(1000);
    }
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(3000)) daemon_.kill();
        daemon_.waitForFinished(1000);
    }
}

QStringList FakeNetworkManager::calls() const {
    return control(address_, QStringLiteral("Calls")).arguments().value(0).toStringList();
}

QStringList FakeNetworkManager::activeIds() const {
    return control(address_, QStringLiteral("ActiveIds")).arguments().value(0).toStringList();
}

QString FakeNetworkManager::storedSettings(const QString& id) const {
    return control(address_, QStringLiteral("Stored"), {id}).arguments().value(0).toString();
}

// Blocks until the child has replied, which it does after applying the change, so a query made
// next sees the new state.
void FakeNetworkManager::setState(uint state) const {
    control(address_, QStringLiteral("SetState"), {state});
}

// The 70 comes from the script, as a wired line does not raise the state by itself. Mobile coming
// up or going down therefore causes no global StateChanged, only the connection's own signal.
QJsonObject FakeNetworkManager::mobileBesideWired(const QString& password, const QJsonObject& outcomes) {
    QJsonObject script;
    script.insert(QStringLiteral("state"), 70);
    script.insert(QStringLiteral("profiles"),
                  QJsonArray{QJsonObject{{"id", "Wired"}, {"type", "802-3-ethernet"}},
                             QJsonObject{{"id", "Mobile"},
                                         {"type", "gsm"},
                                         {"user", "web"},
                                         {"password", password},
                                         {"number", "*99#"}}});
    script.insert(QStringLiteral("active"), QJsonArray{QStringLiteral("Wired")});
    if (!outcomes.isEmpty()) script.insert(QStringLiteral("outcomes"), outcomes);
    return script;
}
