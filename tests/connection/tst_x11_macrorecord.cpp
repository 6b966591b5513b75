/*
 * Records connect macros from faked X input and checks the bytes of Connect.mac, the keys that
 * still reach a focused window, and which keys end a recording. The user's input comes in over a
 * separate X connection, and a test waits for the end callback before it reads the file. One
 * recording is also loaded again and played into a line edit, which closes the loop from key press
 * to text. Two smaller checks cover the refusal under Wayland and the keysym to virtual key table.
 */
#include "OperationLog.h"
#include "TestContext.h"
#include "connection/SysHook.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/ui/X11InputPlayer.h"
#include "platform/ui/X11InputRecorder.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QtEndian>

// The X11 headers come last: their macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

// The connect macro recorded from a real X server (Xvfb), the user's input made with XTest.
class TestX11MacroRecord : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void threeKeysThenEsc();
    void altEscGoesOnSuperREnds();
    void pointerMapped();
    void recordThenPlayBack();
    void waylandRefused();
    void virtualKeys_data();
    void virtualKeys();
};

namespace {

// The user, on a connection of their own, typing into a plain X window that holds the focus,
// so the test sees which keys reach a program and which the recorder swallows.
struct User {
    Display* d = XOpenDisplay(nullptr);
    Window w = 0;
    // Holds keycodes, not keysyms, in order of arrival. It stays empty until collect() is called.
    QList<int> pressesSeen;

    User() {
        if (!d) return;
        w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 100, 0, 0, 0);
        XSelectInput(d, w, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
        XMapWindow(d, w);
        // XSetInputFocus fails with BadMatch on a window that is not viewable yet, so this blocks
        // until the server reports the window mapped.
        for (XEvent ev;;) {
            XNextEvent(d, &ev);
            if (ev.type == MapNotify) break;
        }
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
        XSync(d, False);
    }
    ~User() {
        if (!d) return;
        XDestroyWindow(d, w);
        XCloseDisplay(d);
    }
    int code(KeySym sym) const { return XKeysymToKeycode(d, sym); }
    // delayMs: the server waits that long before taking the event, so its time stamp moves on.
    void key(KeySym sym, bool down, unsigned long delayMs = 0) {
        XTestFakeKeyEvent(d, code(sym), down ? True : False, delayMs);
        XSync(d, False);
    }
    void tap(KeySym sym, unsigned long delayMs = 0) {
        key(sym, true, delayMs);
        key(sym, false);
    }
    // XSync brings in whatever the server has sent so far, and its False keeps those events queued
    // for the loop. Presses are appended, so a second call adds to the first one's list.
    void collect() {
        XSync(d, False);
        while (XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type == KeyPress) pressesSeen << int(ev.xkey.keycode);
        }
    }
};

// The callback given to StartMacroRecord captures this, so a Recording must stay where it is for
// as long as its recorder runs.
struct Recording {
    TestContext t;
    X11InputRecorder recorder;
    // Counts the callback's calls. A refused start raises it as well as a finished recording.
    int shown = 0;

    Recording() { t.ctx.ports.recorder = &recorder; }
    // Success is read back from MacroRecording after the call, so a refusal comes out as false.
    bool start() {
        SysHook::StartMacroRecord(t.ctx, [this] { ++shown; });
        return t.ctx.connection.MacroRecording;
    }
    // A file that cannot be opened gives an empty array, so the size check in the caller fails
    // before field() reads anything.
    QByteArray file() const {
        QFile f(t.programDir() + QStringLiteral("/Connect.mac"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// The file is a row of 20-byte records, each five little-endian 32-bit numbers. Record 0 is the
// header, with the event count in field 0. For example, record 2, field 3 starts at byte 2 * 20 +
// 3 * 4 = 52. There is no bounds check, so compare the file's size first.
qint32 field(const QByteArray& bytes, int record, int index) {
    return qFromLittleEndian<qint32>(bytes.constData() + record * 20 + index * 4);
}

// The virtual key sits in the low byte and the keycode less 8 above it; X keycodes start at 8. 'A'
// on keycode 38 gives 0x41 | (30 << 8) = 0x1E41.
int keyParam(int vk, int keycode) {
    return vk | ((keycode - 8) << 8);
}

} // namespace

void TestX11MacroRecord::threeKeysThenEsc() {
    User user;
    QVERIFY(user.d);
    Recording r;
    QVERIFY(r.start());
    user.tap(XK_a);
    user.tap(XK_b, 60);
    user.tap(XK_c);
    user.tap(XK_Escape);
    QTRY_COMPARE(r.shown, 1);
    QVERIFY(!r.t.ctx.connection.MacroRecording);

    const QByteArray bytes = r.file();
    // One header and six key events of 20 bytes each; the closing Esc is not stored.
    QCOMPARE(bytes.size(), 140);
    QCOMPARE(field(bytes, 0, 0), 6);
    const QList<QPair<int, KeySym>> keys{{'A', XK_a}, {'B', XK_b}, {'C', XK_c}};
    for (int i = 0; i < 3; ++i) {
        const int param = keyParam(keys[i].first, user.code(keys[i].second));
        // Key i takes records 1 + 2i and 2 + 2i, so B, with i = 1, is pressed in record 3 and
        // released in record 4.
        QCOMPARE(field(bytes, 1 + 2 * i, 0), 256);
        QCOMPARE(field(bytes, 1 + 2 * i, 1), param);
        QCOMPARE(field(bytes, 2 + 2 * i, 0), 257);
        QCOMPARE(field(bytes, 2 + 2 * i, 1), param);
    }
    // The pause the server held before B's press is in A's release.
    QVERIFY2(field(bytes, 2, 3) >= 60, qPrintable(QString::number(field(bytes, 2, 3))));
    // A pause is stored with the event before it, so the last event has none.
    QCOMPARE(field(bytes, 6, 3), 0);
    // The window had a, b and c, never the Esc that ended the recording.
    user.collect();
    QCOMPARE(user.pressesSeen, (QList<int>{user.code(XK_a), user.code(XK_b), user.code(XK_c)}));
}

void TestX11MacroRecord::altEscGoesOnSuperREnds() {
    User user;
    QVERIFY(user.d);
    Recording r;
    // XKeysymToKeycode gives 0 for a keysym missing from the keyboard map, and then nothing here
    // could end the recording.
    QVERIFY(user.code(XK_Super_R));
    QVERIFY(r.start());
    user.key(XK_Alt_L, true);
    user.tap(XK_Escape);
    user.key(XK_Alt_L, false);
    user.tap(XK_d);
    // Everything up to D's release is in, and the recording still runs.
    QTRY_COMPARE(r.t.ctx.connection.MacroIndex, 6);
    QCOMPARE(r.shown, 0);
    QVERIFY(r.t.ctx.connection.MacroRecording);
    user.tap(XK_Super_R);
    QTRY_COMPARE(r.shown, 1);

    const QByteArray bytes = r.file();
    QCOMPARE(bytes.size(), 7 * 20);
    const int alt = keyParam(0x12, user.code(XK_Alt_L));
    const int esc = keyParam(0x1B, user.code(XK_Escape));
    const int d = keyParam('D', user.code(XK_d));
    // Everything from Alt's press to its own release is stored as 260 and 261; D, typed after Alt
    // is up, is back to 256 and 257.
    const QList<QPair<int, int>> expected{{260, alt}, {260, esc}, {261, esc}, {261, alt}, {256, d}, {257, d}};
    QCOMPARE(field(bytes, 0, 0), 6);
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(field(bytes, i + 1, 0), expected[i].first);
        QCOMPARE(field(bytes, i + 1, 1), expected[i].second);
    }
    // Alt-Esc went through to the window; Super_R did not.
    user.collect();
    QCOMPARE(user.pressesSeen, (QList<int>{user.code(XK_Alt_L), user.code(XK_Escape), user.code(XK_d)}));
}

void TestX11MacroRecord::pointerMapped() {
    User user;
    QVERIFY(user.d);
    // Parks the pointer before the recording starts, so the later jump to 300, 200 is a real move
    // and the only one recorded.
    XTestFakeMotionEvent(user.d, -1, 10, 10, CurrentTime);
    XSync(user.d, False);
    Recording r;
    QVERIFY(r.start());
    // The X server has to run with a 1280 by 1024 screen for this test.
    QCOMPARE(r.t.ctx.connection.ScreenPixelsX, 1280);
    QCOMPARE(r.t.ctx.connection.ScreenPixelsY, 1024);
    XTestFakeMotionEvent(user.d, -1, 300, 200, CurrentTime);
    for (unsigned button : {1u, 3u, 2u, 4u}) {
        XTestFakeButtonEvent(user.d, button, True, CurrentTime);
        XTestFakeButtonEvent(user.d, button, False, CurrentTime);
    }
    XSync(user.d, False);
    user.tap(XK_Escape);
    QTRY_COMPARE(r.shown, 1);

    const QByteArray bytes = r.file();
    // One move, a press and a release for buttons 1, 3 and 2, and a single event for button 4, the
    // wheel, whose release adds nothing: 1 + 6 + 1 = 8.
    const QList<int> messages{512, 513, 514, 516, 517, 519, 520, 522};
    QCOMPARE(bytes.size(), (messages.size() + 1) * 20);
    QCOMPARE(field(bytes, 0, 0), int(messages.size()));
    for (int i = 0; i < messages.size(); ++i) {
        QCOMPARE(field(bytes, i + 1, 0), messages[i]);
        // Button and wheel events carry the pointer's position too, not just the move.
        QCOMPARE(field(bytes, i + 1, 1), 300);
        QCOMPARE(field(bytes, i + 1, 2), 200);
    }
}

void TestX11MacroRecord::recordThenPlayBack() {
    Recording r;
    {
        // The inner block destroys this user's window before the line edit appears, so the edit
        // can take the focus and receive the replayed keys.
        User user;
        QVERIFY(user.d);
        QVERIFY(r.start());
        user.key(XK_Shift_L, true);
        user.tap(XK_h);
        user.key(XK_Shift_L, false);
        user.tap(XK_i);
        user.tap(XK_7);
        user.tap(XK_Escape);
        QTRY_COMPARE(r.shown, 1);
    }
    QLineEdit edit;
    edit.show();
    edit.activateWindow();
    // Keys replayed before the window is active would go elsewhere and the text would come out
    // short.
    QVERIFY(QTest::qWaitForWindowActive(&edit));
    edit.setFocus();

    FakeClock clock{FakeClock::Time::Real};
    EventPump pump{clock};
    X11InputPlayer input;
    QVERIFY(input.available());
    r.t.ctx.ports.clock = &clock;
    r.t.ctx.ports.pump = &pump;
    r.t.ctx.ports.input = &input;
    QCOMPARE(SysHook::LoadMacro(r.t.ctx), 8);
    SysHook::PlayMacro(r.t.ctx);
    QTRY_COMPARE(edit.text(), QStringLiteral("Hi7"));
}

void TestX11MacroRecord::waylandRefused() {
    Recording r;
    OpLog::Open(r.t.ctx);
    // Set only around the start and removed before any check, because a failing check returns at
    // once and would leave the variable set for the tests that follow.
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    const bool started = r.start();
    qunsetenv("WAYLAND_DISPLAY");
    QVERIFY(!started);
    QCOMPARE(r.shown, 1);
    OpLog::Close(r.t.ctx);
    QFile log(OpLog::FilePath(r.t.ctx));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    // One logged line ending in a newline splits into two parts, the second of them empty.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].contains("Macro Recording Could Not Start: a Wayland session"), lines[0].constData());
    // Nothing stays open: the next start under X11 works.
    QVERIFY(r.start());
    SysHook::StopMacroRecord(r.t.ctx);
}

// Left and right Shift give different codes, 0x10 and 0xA1, and a keysym without a virtual key
// gives 0.
void TestX11MacroRecord::virtualKeys_data() {
    QTest::addColumn<int>("sym");
    QTest::addColumn<int>("vk");
    QTest::newRow("a") << int(XK_a) << int('A');
    QTest::newRow("7") << int(XK_7) << int('7');
    QTest::newRow("left Shift") << int(XK_Shift_L) << 0x10;
    QTest::newRow("right Shift") << int(XK_Shift_R) << 0xA1;
    QTest::newRow("left Alt") << int(XK_Alt_L) << 0x12;
    QTest::newRow("Esc") << int(XK_Escape) << 0x1B;
    QTest::newRow("right Super") << int(XK_Super_R) << 0x5C;
    QTest::newRow("numpad 3") << int(XK_KP_3) << 0x63;
    QTest::newRow("no key") << int(XK_ISO_Level3_Shift) << 0;
}

void TestX11MacroRecord::virtualKeys() {
    QFETCH(int, sym);
    QFETCH(int, vk);
    QCOMPARE(X11InputRecorder::virtualKeyFor(sym), vk);
}

// The line edit needs a full QApplication, so the guiless main would not do here.
QTEST_MAIN(TestX11MacroRecord)
#include "tst_x11_macrorecord.moc"
