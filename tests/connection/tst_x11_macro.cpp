#include "TestContext.h"
#include "connection/SysHook.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/ui/X11InputPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <functional>

#include <poll.h>

// The X11 headers come last: their macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/record.h>
#include <X11/keysym.h>

// The connect macro replayed into a real X server (Xvfb), watched by XRecord.
class TestX11Macro : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void replayInOrderWithDelays();
    void userEscStops();
    void replayedAltEscDoesNotStop();
    void keysymTable_data();
    void keysymTable();

private:
    Display* keeper_ = nullptr;
};

namespace {

// Every key, button and motion event the server delivers, with its server time.
struct Recorder {
    struct Seen {
        int type;
        int detail;
        unsigned long time;
        int x;
        int y;
    };
    Display* control = XOpenDisplay(nullptr);
    Display* data = XOpenDisplay(nullptr);
    XRecordContext context = 0;
    bool enabled = false;
    QList<Seen> seen;

    Recorder() {
        if (!control || !data) return;
        XRecordRange* range = XRecordAllocRange();
        range->device_events.first = KeyPress;
        range->device_events.last = MotionNotify;
        XRecordClientSpec clients = XRecordAllClients;
        context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
        XFree(range);
        XSync(control, False);
        enabled = context && XRecordEnableContextAsync(data, context, &Recorder::onRecord,
                                                       reinterpret_cast<XPointer>(this));
    }
    ~Recorder() {
        if (context) {
            XRecordDisableContext(control, context);
            XRecordFreeContext(control, context);
            XSync(control, False);
        }
        if (data) XCloseDisplay(data);
        if (control) XCloseDisplay(control);
    }
    // Both connections open and the recording on; a test checks it before anything else.
    bool ok() const { return enabled; }
    static void onRecord(XPointer self, XRecordInterceptData* rec) {
        if (rec->category == XRecordFromServer) {
            const xEvent* e = reinterpret_cast<const xEvent*>(rec->data);
            reinterpret_cast<Recorder*>(self)->seen.append(
                {e->u.u.type & 0x7f, e->u.u.detail, e->u.keyButtonPointer.time, e->u.keyButtonPointer.rootX,
                 e->u.keyButtonPointer.rootY});
        }
        XRecordFreeData(rec);
    }
    // Reads until a pointer move of its own made now has come through: the server records in
    // order, so everything before it is in too. The mark is taken off again.
    bool collect() {
        Window root = 0, child = 0;
        int x = 0, y = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(control, DefaultRootWindow(control), &root, &child, &x, &y, &wx, &wy, &mask);
        const int markX = x > 0 ? x - 1 : x + 1;
        XTestFakeMotionEvent(control, -1, markX, y, CurrentTime);
        XSync(control, False);
        auto mark = [&] {
            for (qsizetype i = seen.size() - 1; i >= 0; --i)
                if (seen[i].type == MotionNotify) return seen[i].x == markX && seen[i].y == y ? i : -1;
            return qsizetype(-1);
        };
        QElapsedTimer waited;
        waited.start();
        for (XRecordProcessReplies(data); mark() < 0 && waited.elapsed() < 10'000;
             XRecordProcessReplies(data))
            poll(ConnectionNumber(data), 100);
        const qsizetype at = mark();
        if (at < 0) return false;
        seen.removeAt(at);
        return true;
    }
    static void poll(int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, ms);
    }
    QList<Seen> ofType(int type) const {
        QList<Seen> out;
        for (const Seen& s : seen)
            if (s.type == type) out << s;
        return out;
    }
    int keycode(KeySym sym) const { return XKeysymToKeycode(control, sym); }
};

// The player with a look at each key it sends, for a test that acts at a point of the replay.
struct WatchedPlayer : InputPlayer {
    explicit WatchedPlayer(InputPlayer& real) : real(real) {}
    bool available() override { return real.available(); }
    QSize screenPixels() override { return real.screenPixels(); }
    void key(int virtualKey, bool down) override {
        real.key(virtualKey, down);
        if (afterKey) afterKey(virtualKey, down);
    }
    void moveAbsolute(qint64 x, qint64 y, qint64 fx, qint64 fy) override { real.moveAbsolute(x, y, fx, fy); }
    void button(int flag) override { real.button(flag); }
    bool escapePressed() override { return real.escapePressed(); }
    void clearKeyStates() override { real.clearKeyStates(); }
    void finish() override { real.finish(); }

    InputPlayer& real;
    std::function<void(int, bool)> afterKey;
};

struct Player {
    TestContext t;
    FakeClock clock{FakeClock::Time::Real};
    EventPump pump{clock};
    X11InputPlayer input;
    WatchedPlayer watched{input};
    Player() {
        t.ctx.ports.clock = &clock;
        t.ctx.ports.pump = &pump;
        t.ctx.ports.input = &watched;
    }
    void play(const QVector<MacroEvent>& events) {
        t.ctx.connection.MacroEvents = events;
        SysHook::PlayMacro(t.ctx);
    }
};

MacroEvent key(int message, int vk, int delay) {
    return MacroEvent{message, vk, 1, delay, 0};
}

} // namespace

// The X server resets when its last client leaves and refuses connections meanwhile, so a test
// opening its connections just after another closed its own would find none. One connection
// stays open for the whole run, as the program's window connection does.
void TestX11Macro::initTestCase() {
    keeper_ = XOpenDisplay(nullptr);
    QVERIFY(keeper_);
}

void TestX11Macro::cleanupTestCase() {
    if (keeper_) XCloseDisplay(keeper_);
}

void TestX11Macro::replayInOrderWithDelays() {
    Recorder rec;
    QVERIFY(rec.ok());
    Player p;
    QVERIFY(p.input.available());
    p.play({{5, 0, 0, 0, 0},
            key(256, 'A', 150),
            key(257, 'A', 250),
            {512, 100, 50, 0, 0},
            {513, 0, 0, 40, 0},
            {514, 0, 0, 0, 0}});
    QVERIFY(rec.collect());
    const QList<Recorder::Seen> presses = rec.ofType(KeyPress);
    const QList<Recorder::Seen> releases = rec.ofType(KeyRelease);
    QCOMPARE(presses.size(), 1);
    QCOMPARE(releases.size(), 1);
    QCOMPARE(presses[0].detail, rec.keycode(XK_a));
    // The pauses are kept at least; a loaded machine may stretch them, so the upper bounds
    // only catch a pause taken in the wrong unit.
    const long gap1 = long(releases[0].time - presses[0].time);
    QVERIFY2(gap1 >= 145 && gap1 < 1500, qPrintable(QString::number(gap1)));
    const QList<Recorder::Seen> buttons = rec.ofType(ButtonPress);
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons[0].detail, 1);
    const long gap2 = long(buttons[0].time - releases[0].time);
    QVERIFY2(gap2 >= 245 && gap2 < 1500, qPrintable(QString::number(gap2)));
    // The click lands on its recorded pixel.
    QCOMPARE(buttons[0].x, 100);
    QCOMPARE(buttons[0].y, 50);
    QCOMPARE(rec.ofType(ButtonRelease).size(), 1);
}

void TestX11Macro::userEscStops() {
    Recorder rec;
    QVERIFY(rec.ok());
    Player p;
    QVERIFY(p.input.available());
    QVector<MacroEvent> events{{40, 0, 0, 0, 0}};
    for (int i = 0; i < 20; ++i) {
        events << key(256, 'B', 25) << key(257, 'B', 25);
    }
    // The user presses Esc, on a connection of their own, once the replay has pressed B three times.
    Display* user = XOpenDisplay(nullptr);
    QVERIFY(user);
    int bSent = 0;
    p.watched.afterKey = [&](int vk, bool down) {
        if (vk != 'B' || !down || ++bSent != 3) return;
        const KeyCode esc = XKeysymToKeycode(user, XK_Escape);
        XTestFakeKeyEvent(user, esc, True, CurrentTime);
        XTestFakeKeyEvent(user, esc, False, CurrentTime);
        XSync(user, False);
    };
    p.play(events);
    p.watched.afterKey = nullptr;
    XCloseDisplay(user);
    QVERIFY(rec.collect());
    int bPresses = 0;
    for (const auto& s : rec.ofType(KeyPress))
        if (s.detail == rec.keycode(XK_b)) ++bPresses;
    // The player looks for the Esc before each event it sends: not one B more.
    QCOMPARE(bPresses, 3);
    // Cleared on the way out: the next replay runs whole.
    Recorder rec2;
    QVERIFY(rec2.ok());
    p.play({{2, 0, 0, 0, 0}, key(256, 'C', 10), key(257, 'C', 0)});
    QVERIFY(rec2.collect());
    QCOMPARE(rec2.ofType(KeyPress).size(), 1);
}

void TestX11Macro::replayedAltEscDoesNotStop() {
    Recorder rec;
    QVERIFY(rec.ok());
    Player p;
    QVERIFY(p.input.available());
    p.play({{6, 0, 0, 0, 0},
            key(260, 0x12, 20),
            key(260, 0x1B, 20),
            key(261, 0x1B, 20),
            key(257, 0x12, 20),
            key(256, 'D', 20),
            key(257, 'D', 0)});
    QVERIFY(rec.collect());
    QList<int> presses;
    for (const auto& s : rec.ofType(KeyPress))
        presses << s.detail;
    QCOMPARE(presses, (QList<int>{rec.keycode(XK_Alt_L), rec.keycode(XK_Escape), rec.keycode(XK_d)}));
}

void TestX11Macro::keysymTable_data() {
    QTest::addColumn<int>("vk");
    QTest::addColumn<int>("sym");
    QTest::newRow("A") << 0x41 << int(XK_a);
    QTest::newRow("7") << 0x37 << int(XK_7);
    QTest::newRow("Enter") << 0x0D << int(XK_Return);
    QTest::newRow("numpad 3") << 0x63 << int(XK_KP_3);
    QTest::newRow("F12") << 0x7B << int(XK_F12);
    QTest::newRow("left Windows") << 0x5B << int(XK_Super_L);
    QTest::newRow("OEM minus") << 0xBD << int(XK_minus);
    QTest::newRow("unmapped") << 0xFF << 0;
}

void TestX11Macro::keysymTable() {
    QFETCH(int, vk);
    QFETCH(int, sym);
    QCOMPARE(int(X11InputPlayer::keysymFor(vk)), sym);
}

QTEST_GUILESS_MAIN(TestX11Macro)
#include "tst_x11_macro.moc"
