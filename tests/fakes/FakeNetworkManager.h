#pragma once

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A scripted NetworkManager on a private dbus-daemon, never the machine's system bus.
//
// The script (JSON): "state" (the global state while no dial-up line is up), "profiles": [{"id",
// "type", "uuid", "user", "password", "number", "refuseSecrets", "autoconnect", "priority"}],
// "active": ids up at the start, "outcomes": {id: [{"delayMs", "result": "ok" | "fail" |
// "error", "acReason", "deviceReason", "error": D-Bus error name}, ...]} taken in turn.
// The service runs in a child process (this same test program, see serveIfAsked()), so the
// program's blocking calls have a real peer.
class FakeNetworkManager {
public:
    explicit FakeNetworkManager(const QJsonObject& script);

    // The usual scene: the wired line up, and a mobile profile "Mobile" (user "web", number
    // "*99#", the given stored password) beside it; outcomes, when given, are the script's.
    static QJsonObject mobileBesideWired(const QString& password, const QJsonObject& outcomes = {});
    ~FakeNetworkManager();

    // The bus address; also put into DBUS_SYSTEM_BUS_ADDRESS for this process.
    QString address() const { return address_; }
    bool started() const { return started_; }

    // What the service was asked, in order: "activate ID", "add ID user=U password=P number=N
    // persist=volatile", "deactivate ID".
    QStringList calls() const;
    // Ids of the connections up now.
    QStringList activeIds() const;
    // Settings of a stored profile, as JSON text, to show it never changed.
    QString storedSettings(const QString& id) const;
    void setState(uint state) const;

    // Call first in main(): when this process was started as the service, serves and returns
    // the exit code; otherwise returns -1.
    static int serveIfAsked(int argc, char** argv);

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QProcess service_;
    QString address_;
    bool started_ = false;
};

// main() for a test that needs the scripted NetworkManager.
#define TQ_FAKE_NM_TEST_MAIN(TestObject)                                                                     \
    int main(int argc, char** argv) {                                                                        \
        const int served = FakeNetworkManager::serveIfAsked(argc, argv);                                     \
        if (served >= 0) return served;                                                                      \
        QCoreApplication app(argc, argv);                                                                    \
        TestObject tc;                                                                                       \
        return QTest::qExec(&tc, argc, argv);                                                                \
    }
