/*
 * Drives a dial-up layer over D-Bus against a fake NetworkManager that plays a JSON script. A test
 * writes the script, builds an Nm, which starts the fake, connects to its bus and waits until the
 * layer has its first answers, and then compares the layer's return codes with the calls the fake
 * recorded. The script decides which profiles exist, which are active and how an activation ends.
 * Two tests do without the fake: they write route tables into temporary files, from which the
 * layer tells whether there is a default route.
 */
#include "FakeClock.h"
#include "FakeNetworkManager.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/NmDialUp.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

// NetworkManager as a dial-up layer, against a scripted NetworkManager on a private bus.
class TestNmDialUp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void entriesAndMarks();
    void dialCodes_data();
    void dialCodes();
    void volatileCopyLeavesProfile();
    void alreadyUp();
    void hangupKeepsEthernet();
    void autodial_data();
    void autodial();
    void onlineFollowsState();
    void defaultRoute_data();
    void defaultRoute();
    void withoutNetworkManager();
};

namespace {

// The id and type go in last, so they win over entries of the same name in the extra settings.
QJsonObject profile(const char* id, const char* type, const QJsonObject& more = {}) {
    QJsonObject o = more;
    o.insert(QStringLiteral("id"), QString::fromLatin1(id));
    o.insert(QStringLiteral("type"), QString::fromLatin1(type));
    return o;
}

// Seven profiles, of which the four of type gsm, bluetooth, pppoe and cdma count as dial-up
// entries; the wired, VPN and wireless ones are there to be left alone. State 20 reads as not on
// line.
QJsonObject standardScript() {
    QJsonObject s;
    s.insert(QStringLiteral("state"), 20);
    s.insert(
        QStringLiteral("profiles"),
        QJsonArray{
            profile("Wired", "802-3-ethernet"), profile("Office VPN", "vpn"),
            profile("Mobile", "gsm",
                    {{"user", "web"}, {"password", "pw"}, {"number", "*99#"}, {"autoconnect", false}}),
            profile("Bt Phone", "bluetooth", {{"user", "bt"}, {"password", "x"}, {"number", "*99***1#"}}),
            profile("DSL", "pppoe", {{"user", "dsl"}, {"password", "y"}}),
            profile("Cdma Card", "cdma", {{"user", "c"}, {"refuseSecrets", true}, {"number", "#777"}}),
            profile("Cafe", "802-11-wireless")});
    s.insert(QStringLiteral("active"), QJsonArray{QStringLiteral("Wired")});
    return s;
}

// The order of the members matters: the fake must run before the bus connects to its address, and
// pump and bus must exist before the layer takes them. Destruction goes the other way, so the
// layer goes first.
struct Nm {
    // The route file does not exist, so the routes of the machine running the tests cannot
    // influence the answers.
    explicit Nm(const QJsonObject& script)
        : fake(script), bus(QDBusConnection::connectToBus(fake.address(), name())),
          dialUp(pump, bus, {QStringLiteral("/nonexistent/route")}) {
        // A short limit keeps the row whose dial never answers down to about 3 seconds.
        dialUp.setDialLimitMs(3000);
        settle();
    }
    ~Nm() { QDBusConnection::disconnectFromBus(bus.name()); }
    // connectToBus returns the existing connection when a name is already in use, which could be
    // that of an earlier fake's bus. The counter gives each Nm its own: nm-test-1, nm-test-2 and
    // so on.
    static QString name() {
        static int n = 0;
        return QStringLiteral("nm-test-%1").arg(++n);
    }
    // The layer's first question and its signal matches went out on this connection before this
    // call: once its answer is in, theirs are too, queued for this thread.
    void settle() {
        QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.NetworkManager"),
                                                        QStringLiteral("/org/freedesktop/NetworkManager"),
                                                        QStringLiteral("org.freedesktop.DBus.Properties"),
                                                        QStringLiteral("Get"));
        m << QStringLiteral("org.freedesktop.NetworkManager") << QStringLiteral("State");
        bus.call(m, QDBus::Block, 10'000);
        // The answers are only queued when the blocking call returns; this delivers them to the
        // layer. Without it a test could ask before the layer knows its state.
        QCoreApplication::processEvents();
    }

    FakeNetworkManager fake;
    FakeClock clock{FakeClock::Time::Real};
    EventPump pump{clock};
    QDBusConnection bus;
    NmDialUp dialUp;
};

} // namespace

void TestNmDialUp::entriesAndMarks() {
    Nm nm(standardScript());
    QVERIFY(nm.fake.started());
    QCOMPARE(nm.dialUp.unavailableReason(), QString());
    // The list comes back sorted by name, not in the script's order, and without the three
    // profiles that are not dial-up.
    QCOMPARE(nm.dialUp.entries(), (QStringList{"Bt Phone", "Cdma Card", "DSL", "Mobile"}));
    QString user, pass, area, phone;
    QCOMPARE(nm.dialUp.entryDialParams(QStringLiteral("Mobile"), user, pass), 0);
    QCOMPARE(user, QStringLiteral("web"));
    QCOMPARE(pass, QStringLiteral("pw"));
    QCOMPARE(nm.dialUp.entryPhone(QStringLiteral("Mobile"), area, phone), 0);
    QCOMPARE(phone, QStringLiteral("*99#"));
    QVERIFY(area.isEmpty());
    QCOMPARE(nm.dialUp.entryDialParams(QStringLiteral("Bt Phone"), user, pass), 0);
    QCOMPARE(user, QStringLiteral("bt"));
    QCOMPARE(pass, QStringLiteral("x"));
    // Refused secrets read as none, so the entry gets the "?? - " mark.
    QCOMPARE(nm.dialUp.entryDialParams(QStringLiteral("Cdma Card"), user, pass), 0);
    QCOMPARE(user, QStringLiteral("c"));
    // The variable still held "x" from the entry before, so the call must clear it and not merely
    // leave it alone.
    QVERIFY(pass.isEmpty());
    // A profile that exists but is not dial-up gets the same code as a name that does not exist.
    QCOMPARE(nm.dialUp.entryDialParams(QStringLiteral("Wired"), user, pass), 623);
    QCOMPARE(nm.dialUp.entryPhone(QStringLiteral("Cafe"), area, phone), 623);
}

void TestNmDialUp::dialCodes_data() {
    QTest::addColumn<QJsonObject>("outcome");
    QTest::addColumn<int>("code");
    // An activation that is accepted and fails 50 ms later. With acReason 3 the device's reason
    // picks the code, as 23 gives 676 and 24 gives 680; the rows with 6, 9 and 10 have device
    // reason 0 and rest on acReason.
    auto fail = [](int ac, int dev) {
        return QJsonObject{{"result", "fail"}, {"acReason", ac}, {"deviceReason", dev}, {"delayMs", 50}};
    };
    QTest::newRow("connected") << QJsonObject{{"result", "ok"}, {"delayMs", 100}} << 0;
    // Here the activation call itself is answered with an error, so no connection ever starts.
    QTest::newRow("policy refusal") << QJsonObject{{"result", "error"},
                                                   {"error",
                                                    "org.freedesktop.NetworkManager.PermissionDenied"}}
                                    << 623;
    QTest::newRow("busy") << fail(3, 23) << 676;
    QTest::newRow("no dial tone") << fail(3, 24) << 680;
    QTest::newRow("no carrier") << fail(3, 25) << 679;
    QTest::newRow("dial time-out") << fail(3, 26) << 678;
    QTest::newRow("login failed") << fail(10, 0) << 645;
    QTest::newRow("no secrets") << fail(9, 0) << 645;
    QTest::newRow("dropped") << fail(3, 13) << 668;
    QTest::newRow("connect time-out") << fail(6, 0) << 678;
    // The answer would come after 60 seconds, but the limit set in Nm ends the dial after 3, with
    // the same code as a dial time-out.
    QTest::newRow("never answers") << QJsonObject{{"result", "ok"}, {"delayMs", 60'000}} << 678;
}

void TestNmDialUp::dialCodes() {
    QFETCH(QJsonObject, outcome);
    QFETCH(int, code);
    QJsonObject script = standardScript();
    // Outcomes are listed under the profile's name, so only dialling Mobile is affected.
    script.insert(QStringLiteral("outcomes"), QJsonObject{{"Mobile", QJsonArray{outcome}}});
    Nm nm(script);
    const DialUp::DialResult r = nm.dialUp.dial({QStringLiteral("Mobile"), {}, {}, {}});
    QCOMPARE(r.code, code);
    QVERIFY(!r.wasUp);
    // With no user, password or number given, the stored profile is activated as it is.
    QCOMPARE(nm.fake.calls().first(), QStringLiteral("activate Mobile"));
    // A dial that failed or ran out of time must not leave the connection active behind it.
    QCOMPARE(nm.fake.activeIds().contains(QStringLiteral("Mobile")), code == 0);
    QCOMPARE(nm.dialUp.dial({QStringLiteral("Nowhere"), {}, {}, {}}).code, 623);
    QCOMPARE(nm.dialUp.dial({QStringLiteral("Wired"), {}, {}, {}}).code, 623);
}

void TestNmDialUp::volatileCopyLeavesProfile() {
    Nm nm(standardScript());
    const QString before = nm.fake.storedSettings(QStringLiteral("Mobile"));
    QVERIFY(!before.isEmpty());
    // The fields are the entry, user, password and phone number. Giving the last three makes the
    // layer dial a copy carrying them.
    const DialUp::DialResult r = nm.dialUp.dial(
        {QStringLiteral("Mobile"), QStringLiteral("u2"), QStringLiteral("p2"), QStringLiteral("555")});
    QCOMPARE(r.code, 0);
    // One call is all there may be: the copy is added as volatile, and the stored profile is
    // neither changed nor activated.
    QCOMPARE(nm.fake.calls(),
             QStringList{QStringLiteral("add Mobile user=u2 password=p2 number=555 persist=volatile")});
    QCOMPARE(nm.fake.storedSettings(QStringLiteral("Mobile")), before);
}

void TestNmDialUp::alreadyUp() {
    QJsonObject script = standardScript();
    script.insert(QStringLiteral("active"), QJsonArray{QStringLiteral("Wired"), QStringLiteral("Mobile")});
    Nm nm(script);
    const DialUp::DialResult r = nm.dialUp.dial({QStringLiteral("Mobile"), {}, {}, {}});
    QCOMPARE(r.code, 0);
    QVERIFY(r.wasUp);
    // A connection already up is reported as success with wasUp set, and nothing is sent to dial
    // it again.
    QVERIFY(nm.fake.calls().isEmpty());
}

void TestNmDialUp::hangupKeepsEthernet() {
    QJsonObject script = standardScript();
    script.insert(QStringLiteral("active"),
                  QJsonArray{QStringLiteral("Wired"), QStringLiteral("Office VPN"), QStringLiteral("Cafe"),
                             QStringLiteral("Mobile"), QStringLiteral("DSL")});
    Nm nm(script);
    // Of five active connections only Mobile, a gsm one, and DSL, a pppoe one, are dial-up and are
    // counted.
    QCOMPARE(nm.dialUp.hangupAll(), 2);
    QCOMPARE(nm.fake.calls(), (QStringList{"deactivate Mobile", "deactivate DSL"}));
    QCOMPARE(nm.fake.activeIds(), (QStringList{"Wired", "Office VPN", "Cafe"}));
    QCOMPARE(nm.dialUp.hangupAll(), 0);
}

void TestNmDialUp::autodial_data() {
    QTest::addColumn<int>("state");
    QTest::addColumn<QJsonArray>("profiles");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("wasUp");
    QTest::addColumn<QStringList>("calls");
    // Wired has the highest priority but is no dial-up type, and C Off comes next but does not
    // connect by itself. That leaves 5 against 1, so B High is dialled. Profiles without an
    // autoconnect entry count as connecting by themselves.
    const QJsonArray two{profile("A Low", "gsm", {{"priority", 1}}),
                         profile("B High", "pppoe", {{"priority", 5}}),
                         profile("C Off", "gsm", {{"priority", 9}, {"autoconnect", false}}),
                         profile("Wired", "802-3-ethernet", {{"priority", 20}})};
    // Being on line already is enough: autodial reports wasUp and dials nothing, although there
    // are candidates.
    QTest::newRow("on line already") << 70 << two << 0 << true << QStringList{};
    QTest::newRow("top priority") << 20 << two << 0 << false
                                  << QStringList{QStringLiteral("activate B High")};
    QTest::newRow("none to dial") << 20
                                  << QJsonArray{profile("Wired", "802-3-ethernet"),
                                                profile("C Off", "gsm", {{"autoconnect", false}})}
                                  << 623 << false << QStringList{};
}

void TestNmDialUp::autodial() {
    QFETCH(int, state);
    QFETCH(QJsonArray, profiles);
    QFETCH(int, code);
    QFETCH(bool, wasUp);
    QFETCH(QStringList, calls);
    QJsonObject script{{"state", state}, {"profiles", profiles}};
    Nm nm(script);
    const DialUp::DialResult r = nm.dialUp.autodial();
    QCOMPARE(r.code, code);
    QCOMPARE(r.wasUp, wasUp);
    QCOMPARE(nm.fake.calls(), calls);
}

void TestNmDialUp::onlineFollowsState() {
    Nm nm(standardScript());
    QVERIFY(!nm.dialUp.isOnline());
    nm.fake.setState(60);
    // The state change arrives as a bus signal, so the test has to let events run until it is in,
    // for up to 3 seconds.
    QVERIFY(nm.pump.waitUntil([&] { return nm.dialUp.isOnline(); }, 3000));
    nm.fake.setState(50); // local only
    QVERIFY(nm.pump.waitUntil([&] { return !nm.dialUp.isOnline(); }, 3000));
    // No state is set by hand here: the successful dial itself must bring the layer back on line.
    QCOMPARE(nm.dialUp.dial({QStringLiteral("Mobile"), {}, {}, {}}).code, 0);
    QVERIFY(nm.pump.waitUntil([&] { return nm.dialUp.isOnline(); }, 3000));
}

void TestNmDialUp::defaultRoute_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("found");
    const QByteArray head =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    // A default route has destination and mask zero. Flags 0003 are up (1) and gateway (2); the
    // third row has 0002, so the route is not up and must not count.
    QTest::newRow("v4 default") << "route"
                                << head + "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                                << true;
    QTest::newRow("v4 local only") << "route"
                                   << head + "eth0\t0002A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
                                   << false;
    QTest::newRow("v4 default down") << "route"
                                     << head +
                                            "eth0\t00000000\t0102A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n"
                                     << false;
    // The IPv6 table has no heading line. Destination and prefix length are zero, and the flags,
    // second to last, have the up bit set.
    QTest::newRow("v6 default")
        << "ipv6_route"
        << QByteArray("00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                      "fe800000000000000000000000000001 00000400 00000001 00000000 00000003 wlan0\n")
        << true;
    // The destination is all zero here too, but the entry is on the loopback device and its flags,
    // 00200200, lack the up bit.
    QTest::newRow("v6 loopback only")
        << "ipv6_route"
        << QByteArray("00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                      "00000000000000000000000000000000 ffffffff 00000001 00000000 00200200 lo\n")
        << false;
}

void TestNmDialUp::defaultRoute() {
    QFETCH(QString, file);
    QFETCH(QByteArray, text);
    QFETCH(bool, found);
    QTemporaryDir dir;
    QFile f(dir.filePath(file));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    // Closing writes out the buffered text before the table is read through its path.
    f.close();
    QCOMPARE(NmDialUp::hasDefaultRoute(f.fileName()), found);
}

void TestNmDialUp::withoutNetworkManager() {
    // No NetworkManager to ask: the route table answers, and nothing is listed or dialled.
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("route")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The route is up but has no gateway, and the table stops after the flags column; both must
    // still count as a default route.
    f.write("Iface\tDestination\tGateway\tFlags\nppp0\t00000000\t00000000\t0001\n");
    f.close();
    FakeClock clock{FakeClock::Time::Real};
    EventPump pump(clock);
    {
        // The connection fails because the socket does not exist, leaving the route file as the
        // only source. The inner block ends the layer's life before its connection name is
        // released.
        NmDialUp dialUp(pump,
                        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"),
                                                      QStringLiteral("nm-no-bus")),
                        {f.fileName()});
        // Without a bus its first question fails at once; the answer is taken.
        QCoreApplication::processEvents();
        QVERIFY(dialUp.isOnline());
        QCOMPARE(dialUp.entries(), QStringList{});
        QCOMPARE(dialUp.dial({QStringLiteral("Mobile"), {}, {}, {}}).code, 623);
        QCOMPARE(dialUp.hangupAll(), 0);
        // wasUp may only be reported if the layer also says it is on line.
        QVERIFY(!dialUp.autodial().wasUp || dialUp.isOnline());
        QCOMPARE(dialUp.unavailableReason(), QStringLiteral("no system bus"));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("nm-no-bus"));
}

TQ_FAKE_NM_TEST_MAIN(TestNmDialUp)
#include "tst_nmdialup.moc"
