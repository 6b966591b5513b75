/*
 * Routes the page's test button by the chosen connection type to a default autodial, a dial of the
 * stored entry, or a replay of the connect macro. The two dialling tests build a transcript on the
 * page and pause between its lines, and meanwhile the user may end the test or load the dialog
 * afresh. Each of them therefore holds a Run, which marks the page as its own and is asked after
 * the pauses and the dial whether to go on. A test that is no longer the page's newest writes
 * nothing more to it.
 */
#include "connection/ConnectionTest.h"

#include "Context.h"
#include "MainWindowPort.h"
#include "OperationLog.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "Sounds.h"
#include "connection/ConnectionTab.h"
#include "connection/ManualConnect.h"
#include "connection/RAS.h"
#include "connection/SysHook.h"
#include "platform/Clock.h"
#include "platform/DialUp.h"
#include "platform/TimeLocale.h"

namespace {

namespace D = Catalogue::DUN;

const QString kCrLf = QStringLiteral("\r\n");

// One test on the page. The page belongs to the settings dialog, which the user can leave or
// load afresh while the test waits: a test that is no longer the newest touches nothing.
class Run {
public:
    // Storing the mark makes this test the newest, so an older one still waiting finds ours()
    // false at its next check. TestHungUp is cleared so that a hang-up which ended an earlier test
    // is not taken for this one's.
    Run(Context& ctx, ConnectionPage& page) : ctx_(ctx), page_(page), mark_(std::make_shared<const int>(0)) {
        page.TestRun = mark_;
        page.TestHungUp = false;
    }

    // Compares the identity of the pointers, not the number behind them: each mark holds 0, but
    // each is an object of its own. As mark_ keeps that object alive, no later mark can get the
    // same address while this test exists.
    bool ours() const { return page_.TestRun == mark_; }
    // Both halves are needed: a newer test sets RasTestmode again, so the flag alone would let an
    // older, ended test go on.
    bool live() const { return page_.RasTestmode && ours(); }

    void set(const QString& text) {
        if (!ours()) return;
        page_.txtTestResults = text;
        page_.Changed();
    }
    void add(const QString& text) {
        if (!ours()) return;
        page_.txtTestResults += text;
        page_.Changed();
    }
    void caretToEnd() {
        if (!ours()) return;
        page_.txtTestResultsCaret = page_.txtTestResults.size();
        page_.Changed();
    }
    // A wait of the test; with check, whether the test is still to go on.
    bool wait(int seconds, bool check) {
        // The state is read after the pause, since it can change during it. Without check, a test
        // whose mode was ended still goes on as long as the page is its own.
        General::Pause(ctx_, seconds);
        return check ? live() : ours();
    }
    void showFrame() {
        page_.TabFrameVisible = false;
        page_.TestFrameVisible = true;
        page_.Changed();
    }
    // A line the test brought up after it was left goes down again, without a word.
    void dropLineBroughtUp(bool connected) {
        // LastDialWasUp describes the latest dial only and the next dial resets it, so this has to
        // run before another one starts.
        if (connected && !ctx_.connection.LastDialWasUp) RAS::HangupAll(ctx_);
    }
    // Left in a wait after the line came up: "Exit Test Mode" hangs nothing up itself, so the
    // test does (Done, Cancel and Help did already); a line that was up before is kept.
    void leftWhileUp() {
        // TestHungUp is believed only while the page is still this test's, because a newer test
        // resets it. Done in the wait sets it and nothing is hung up here; "Exit Test Mode" leaves
        // it false, and the line goes down unless it was up before the dial.
        if (!(ours() && page_.TestHungUp)) dropLineBroughtUp(true);
    }

private:
    Context& ctx_;
    ConnectionPage& page_;
    std::shared_ptr<const int> mark_;
};

QString dun(const Context& ctx, const char* key) {
    return ReadSetting(ctx, QLatin1String(kAppName), QLatin1String(D::Section), QLatin1String(key),
                       SettingDefault(QString()));
}

qint64 defaultStatus(const Context& ctx) {
    return ReadSettingInteger(ctx, QLatin1String(kAppName), QLatin1String(D::Section),
                              QLatin1String(D::DefaultStatus), D::DefaultStatusDefault)
        .value_or(D::DefaultStatusDefault);
}

// The time of day as the test reads it: seconds since midnight, single precision.
float timeOfDay(const Context& ctx) {
    const QDateTime local = ctx.timeLocale().toLocal(ctx.clock().nowUtcMs());
    // A float keeps 24 significant bits, so around noon (43,200,000 ms) it counts in steps of 4
    // ms, and two readings closer than that can come out equal.
    return float(local.time().msecsSinceStartOfDay()) / 1000.0f;
}

// Codes without a text of their own keep their number, so 691 gives "Unknown Error! - 691".
QString reason(int code) {
    switch (code) {
    case 621:
    case 622:
    case 623:
        return QStringLiteral("Phone Book Error!");
    case 668:
        return QStringLiteral("Connection Dropped");
    case 676:
        return QStringLiteral("Line is Busy!");
    case 678:
        return QStringLiteral("No Answer!");
    case 679:
        return QStringLiteral("No Carrier!");
    case 680:
        return QStringLiteral("No Dial Tone!");
    default:
        return QStringLiteral("Unknown Error! - ") + QString::number(code);
    }
}

// Why a dial could not use the machine's dial-up at all, for the log.
void logUnavailable(Context& ctx) {
    // Without a dial-up layer, or with an empty reason, nothing is logged, so the tests can call
    // this after a dial whatever its outcome.
    const QString why = ctx.ports.dialUp ? ctx.ports.dialUp->unavailableReason() : QString();
    if (!why.isEmpty()) OpLog::Write(ctx, QStringLiteral(" - Dial-up Not Available: ") + why);
}

void testDefault(Context& ctx, ConnectionPage& page) {
    Run t(ctx, page);
    // Marked as running, so Done and Cancel end the test instead of closing the dialog under it.
    page.RasTestmode = true;
    t.showFrame();
    t.set(QStringLiteral("Testing Default Internet Explorer Connection.... ") + kCrLf);
    t.add(QStringLiteral("Dialing Connection.... ") + kCrLf);
    const float before = timeOfDay(ctx);
    const bool ok = Connection::InternetAutodial(ctx);
    const float after = timeOfDay(ctx);
    logUnavailable(ctx);
    // Left during the dial: ok tells whether there is a line to take down.
    if (!t.live()) return t.dropLineBroughtUp(ok);
    // A dial that reports success but took no measurable time counts as failed too.
    if (!ok || before == after) {
        t.add(QStringLiteral("Failed to Connect, End Test") + kCrLf);
        page.RasTestmode = false;
        return;
    }
    t.add(QStringLiteral("Connection Established....") + kCrLf);
    if (!t.wait(5, true)) return t.leftWhileUp();
    t.add(QStringLiteral("Test Completed! Disconnecting in 10 Seconds!") + kCrLf);
    if (!t.wait(10, true)) return t.leftWhileUp();
    // Cleared before the hang-up, whose closing pause of four seconds would otherwise still count
    // as a running test.
    page.RasTestmode = false;
    RAS::HangupAll(ctx);
}

// Shows what is stored, checks the defaults where they are needed, then dials. The values read
// here serve the transcript and the checks only; RAS::DialConnection reads the settings again for
// itself.
void testEntry(Context& ctx, ConnectionPage& page) {
    Run t(ctx, page);
    t.showFrame();
    page.RasTestmode = true;
    const QString name = dun(ctx, D::ConName);
    if (name.isEmpty()) {
        t.set(QStringLiteral("Error! No Dialup Connection Found!") + kCrLf);
        page.RasTestmode = false;
        return;
    }
    t.set(QStringLiteral("Testing Connection: ") + name + kCrLf + kCrLf);
    // Stops only a test that lost the page. One that was merely ended is caught by the next
    // checked wait, before any dialling.
    if (!t.wait(2, false)) return;

    const QString user = dun(ctx, D::Username);
    const QString password = RAS::ReadDunPassword(ctx, QLatin1String(D::Password));
    const QString phone = dun(ctx, D::Phone);
    const QString missing = QStringLiteral("Missing");
    t.add(QStringLiteral("Username: ") + (user.isEmpty() ? missing : user) + kCrLf);
    if (!t.wait(2, true)) return;
    // The transcript tells only whether a password is there, never its text.
    t.add(password.isEmpty() ? QStringLiteral("Password: ") + missing + kCrLf
                             : QStringLiteral("Password: OK") + kCrLf);
    if (!t.wait(2, true)) return;
    t.add(phone.isEmpty() ? QStringLiteral("Phone: ") + missing + kCrLf
                          : QStringLiteral("Phone: ") + phone + kCrLf + kCrLf);
    if (!t.wait(2, true)) return;

    // With status 1 a complete entry still passes through here, because the dial will then use the
    // defaults. With status 0 and, say, no phone number, the check of the defaults below ends the
    // test without dialling.
    if (user.isEmpty() || password.isEmpty() || phone.isEmpty() || defaultStatus(ctx) == 1) {
        t.add(kCrLf + QStringLiteral("Missing Dialing Information for this ") + kCrLf +
              QStringLiteral("Connection or Defaults are Enabled! ") + kCrLf +
              QStringLiteral("Will Try Defaults............") + kCrLf + kCrLf);
        if (!t.wait(6, true)) return;
        const QString defUser = dun(ctx, D::DefaultUser);
        const QString defPassword = RAS::ReadDunPassword(ctx, QLatin1String(D::DefaultPassword));
        const QString defPhone = dun(ctx, D::DefaultPhone);
        if (defaultStatus(ctx) == 0 || defUser.isEmpty() || defPassword.isEmpty() || defPhone.isEmpty()) {
            t.add(QStringLiteral("Defaults Not Setup and/or Enabled!") + kCrLf + kCrLf);
            if (!t.wait(2, false)) return;
            if (page.RasTestmode) {
                t.add(QStringLiteral("Please exit test mode and ") +
                      QStringLiteral("setup defaults for this ") + kCrLf +
                      QStringLiteral("connnection. Repeat test.") + kCrLf + kCrLf +
                      QStringLiteral("End Test....."));
                page.RasTestmode = false;
            }
            return;
        }
        t.add(QStringLiteral("Default Username: ") + defUser + kCrLf);
        if (!t.wait(2, true)) return;
        t.add(QStringLiteral("Default Password: OK") + kCrLf);
        if (!t.wait(2, true)) return;
        t.add(QStringLiteral("Default Phone: ") + defPhone + kCrLf + kCrLf);
        if (!t.wait(2, true)) return;
    }

    t.add(QStringLiteral("Dialing: ") + name + kCrLf + QStringLiteral("Please wait............") + kCrLf +
          kCrLf);
    if (!t.wait(1, false)) return;
    int rc = RAS::DialConnection(ctx);
    // A disconnected port gets one more try after a hang-up and its pause; the second code stands,
    // whatever it is.
    if (rc == DialUp::PortDisconnected) {
        RAS::HangupAll(ctx);
        rc = RAS::DialConnection(ctx);
    }
    logUnavailable(ctx);
    // The dial waits with events running: the user may have left the test meanwhile.
    if (!t.live()) return t.dropLineBroughtUp(rc <= 0);

    if (rc <= 0) {
        t.add(QStringLiteral("Connection Established!") + kCrLf + kCrLf);
        t.caretToEnd();
        // The results of these waits are ignored on purpose of the hang-up below, which must be
        // reached even when the page has gone to another test; the transcript calls then do
        // nothing.
        t.wait(5, false);
        t.add(QStringLiteral("Disconnecting in 10 Seconds!") + kCrLf + kCrLf);
        // Guarded, because clearing the flag for a page that is no longer this test's would end
        // the newer test.
        if (t.ours()) page.RasTestmode = false;
        t.wait(10, false);
        RAS::HangupAll(ctx);
        t.add(QStringLiteral("End Test.........") + kCrLf);
        t.caretToEnd();
        return;
    }
    t.add(QStringLiteral("Disconnecting - ") + reason(rc) + kCrLf);
    RAS::HangupAll(ctx);
    t.add(QStringLiteral("End Test.........") + kCrLf);
    if (t.ours()) page.RasTestmode = false;
    t.caretToEnd();
}

// The macro is loaded before anything is hidden, so without one the windows stay as they are. The
// dialog is hidden first and comes back last, after the main window. There is no transcript, hence
// no Run.
void playback(Context& ctx, ConnectionPage& page) {
    if (SysHook::LoadMacro(ctx) <= 0) return;
    page.SetSetupVisible(false);
    if (ctx.ports.mainWindow) ctx.mainWindow().hide();
    SysHook::PlayMacro(ctx);
    if (ctx.ports.mainWindow) ctx.mainWindow().showNormal();
    page.SetSetupVisible(true);
}

} // namespace

namespace ConnectionTest {

// The type is read once, at the click, so choosing another one later does not redirect a running
// test. Type 2 has nothing to dial or replay and does nothing.
void Play_Click(Context& ctx, ConnectionPage& page) {
    switch (page.ADType) {
    case 0:
        return testDefault(ctx, page);
    case 1:
        return testEntry(ctx, page);
    case 3:
        return playback(ctx, page);
    default:
        return;
    }
}

} // namespace ConnectionTest
