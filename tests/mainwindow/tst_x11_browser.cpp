#include "IEEvents.h"
#include "TestContext.h"
#include "TinyHttpServer.h"
#include "mainwindow/BrowserViews.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/ui/BrowserWindow.h"
#include "mainwindow/ui/MainWindow.h"
#include "mainwindow/ui/TrayIcon.h"
#include "mainwindow/ui/WebBrowserPort.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <memory>
#include <optional>

namespace {
constexpr int kLoadMs = 30000;

bool requested(const TinyHttpServer& server, const QByteArray& prefix) {
    for (const TinyHttpServer::Request& r : server.requests)
        if (r.target.startsWith(prefix)) return true;
    return false;
}

// The id of the element at a point of the page, asked in a world of its own (page scripts may
// be off); empty when there is none.
QString elementAt(QWebEnginePage* page, QPoint at) {
    // The answer may come after the wait gave up: it goes where it cannot hurt.
    auto answer = std::make_shared<std::optional<QString>>();
    page->runJavaScript(
        QStringLiteral("(function(){var e=document.elementFromPoint(%1,%2);return e&&e.id?e.id:'';})()")
            .arg(at.x())
            .arg(at.y()),
        QWebEngineScript::ApplicationWorld, [answer](const QVariant& v) { *answer = v.toString(); });
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, kLoadMs)) return {};
    return **answer;
}

bool loadAndWait(BrowserWindow* w) {
    QSignalSpy done(w->page(), &QWebEnginePage::loadFinished);
    return done.wait(kLoadMs) && done.first().first().toBool();
}
} // namespace

class TestBrowser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void offlineAllows_data();
    void offlineAllows();
    void viewLoadsAndTheSinkSeesItsNavigation();
    void aSecondViewIsTheOnlyOneWatched();
    void localFilesRunOffline();
    void helpLinkOpensTheManual();
    void closingTheViewThatMinimisedTheWindowBringsItBack();
    void escapeAndCtrlWClose_data();
    void escapeAndCtrlWClose();

private:
    TinyHttpServer server;
    QTemporaryDir folders;
};

void TestBrowser::init() {
    server.requests.clear();
    const QByteArray page =
        "<html><body><a href='/ws/eBayISAPI.dll?ViewItem&item=123'>item</a></body></html>";
    server.route("/page", htmlReply(page));
    server.route("/other", htmlReply("<html><body>other</body></html>"));
    server.route("/after", htmlReply("<html><body>after</body></html>"));
    server.route("/ws/eBayISAPI.dll", htmlReply("<html><body>an item</body></html>"));
}

void TestBrowser::initTestCase() {
    // A program folder: Help with the manual and a picture, Saved Items with a page, and a file
    // beside them, reached through a link inside Help too.
    QDir root(folders.path());
    for (const char* d : {"Help", "Saved Items", "Other"})
        QVERIFY(root.mkpath(QString::fromLatin1(d)));
    for (const char* f : {"Help/GettingStarted.Htm", "Help/Help.Htm", "Help/pic.gif", "Saved Items/123.html",
                          "Other/secret.txt"}) {
        QFile file(root.filePath(QString::fromLatin1(f)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<html><body>x</body></html>");
    }
    QVERIFY(QFile::link(root.filePath(QStringLiteral("Other")), root.filePath(QStringLiteral("Help/out"))));
}

void TestBrowser::offlineAllows_data() {
    QTest::addColumn<QString>("request"); // a path under the program folder, or a URL
    QTest::addColumn<bool>("allowed");
    QTest::newRow("the page") << "Help/GettingStarted.Htm" << true;
    QTest::newRow("the page at an anchor") << "Help/GettingStarted.Htm#OP" << true;
    QTest::newRow("the manual") << "Help/Help.Htm" << true;
    QTest::newRow("a picture of Help") << "Help/pic.gif" << true;
    QTest::newRow("a saved page") << "Saved Items/123.html" << true;
    QTest::newRow("a file beside the folders") << "Other/secret.txt" << false;
    QTest::newRow("out of Help by ..") << "Help/../Other/secret.txt" << false;
    QTest::newRow("out of Help by a link") << "Help/out/secret.txt" << false;
    QTest::newRow("a missing file") << "Help/none.Htm" << false;
    QTest::newRow("another file") << "file:///etc/passwd" << false;
    QTest::newRow("the network") << "http://127.0.0.1:9/" << false;
    QTest::newRow("data") << "data:text/plain,x" << false;
}

void TestBrowser::offlineAllows() {
    QFETCH(QString, request);
    QFETCH(bool, allowed);
    const QString root = folders.path() + QLatin1Char('/');
    const QUrl page = QUrl::fromLocalFile(root + QStringLiteral("Help/GettingStarted.Htm"));
    QUrl url = request.contains(u':') ? QUrl(request) : QUrl::fromLocalFile(root + request);
    if (request.endsWith(QLatin1String("#OP"))) {
        url = QUrl::fromLocalFile(root + request.chopped(3));
        url.setFragment(QStringLiteral("OP"));
    }
    const QStringList roots{root + QStringLiteral("Help"), root + QStringLiteral("Saved Items")};
    QCOMPARE(OfflineInterceptor::allowed(page, roots, url), allowed);
}

void TestBrowser::helpLinkOpensTheManual() {
    // The Getting Started page's link to the manual, followed in the view of the program.
    TestContext t;
    const QString help = t.ctx.paths.helpDir();
    QVERIFY(QDir().mkpath(help));
    auto write = [](const QString& path, const QByteArray& text) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(help + QStringLiteral("/GettingStarted.Htm"),
          "<html><body><a id='m' href='Help.Htm#Bid'>Manual</a></body></html>");
    write(help + QStringLiteral("/Help.Htm"),
          "<html><head><title>Manual</title></head><body>m</body></html>");
    WebBrowserPort port(t.ctx);
    port.open(help + QStringLiteral("/GettingStarted.Htm"), BrowserPort::Offline::On);
    BrowserWindow* w = port.newest();
    QVERIFY(loadAndWait(w));
    // Scripts are off in an offline view: the user's click, on the link's place, once the view
    // shows the page and the link is laid out there.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    w->view()->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(w->view()->focusProxy() && w->view()->focusProxy()->isVisible(), kLoadMs);
    QWidget* target = w->view()->focusProxy();
    const QPoint link(15, 15);
    QTRY_COMPARE_WITH_TIMEOUT(elementAt(w->page(), link), QStringLiteral("m"), kLoadMs);
    QTest::mouseClick(target, Qt::LeftButton, {}, link);
    QTRY_COMPARE_WITH_TIMEOUT(w->view()->url().fileName(), QStringLiteral("Help.Htm"), kLoadMs);
    QTRY_COMPARE_WITH_TIMEOUT(w->view()->title(), QStringLiteral("Manual"), kLoadMs);
}

void TestBrowser::viewLoadsAndTheSinkSeesItsNavigation() {
    TestContext t;
    QStringList listed;
    t.ctx.items.AutoListOn = true;
    t.mainWindow.onAddItemToList = [&](const QString& n) { listed << n; };
    WebBrowserPort port(t.ctx);
    port.open(server.url("/page"), BrowserPort::Offline::Unchanged);
    BrowserWindow* w = port.newest();
    QVERIFY(w);
    QCOMPARE(t.ctx.main.ItemBrowser.data(), w);
    QCOMPARE(t.ctx.main.ItemBrowserSink->MyWBSink(), w);
    QVERIFY(loadAndWait(w));
    QCOMPARE(w->view()->url(), QUrl(server.url("/page")));
    QVERIFY(requested(server, "/page"));
    QVERIFY(w->isVisible());
    QCOMPARE(w->pos(), WebBrowserPort::workArea().topLeft());

    // A first click on an item link lists it and keeps the browser on its page.
    w->page()->runJavaScript(QStringLiteral("location.href='/ws/eBayISAPI.dll?ViewItem&item=123'"));
    QTRY_COMPARE_WITH_TIMEOUT(listed, QStringList({"123"}), kLoadMs);
    w->page()->runJavaScript(QStringLiteral("location.href='/after'"));
    QTRY_VERIFY_WITH_TIMEOUT(requested(server, "/after"), kLoadMs);
    QVERIFY(!requested(server, "/ws/"));
}

void TestBrowser::aSecondViewIsTheOnlyOneWatched() {
    TestContext t;
    QStringList listed;
    t.ctx.items.AutoListOn = true;
    t.mainWindow.onAddItemToList = [&](const QString& n) { listed << n; };
    WebBrowserPort port(t.ctx);
    port.open(server.url("/page"), BrowserPort::Offline::Unchanged);
    BrowserWindow* first = port.newest();
    QVERIFY(loadAndWait(first));
    port.open(server.url("/other"), BrowserPort::Offline::Unchanged);
    BrowserWindow* second = port.newest();
    QVERIFY(loadAndWait(second));
    QCOMPARE(port.windows().size(), 2);
    QVERIFY(first->isVisible() && second->isVisible());
    QCOMPARE(t.ctx.main.ItemBrowserSink->MyWBSink(), second);

    // The older window's item link opens its page: nobody captures it.
    first->page()->runJavaScript(QStringLiteral("location.href='/ws/eBayISAPI.dll?ViewItem&item=77'"));
    QTRY_VERIFY_WITH_TIMEOUT(requested(server, "/ws/eBayISAPI.dll?ViewItem&item=77"), kLoadMs);
    QVERIFY(listed.isEmpty());

    // Closing the newest lets the sink go of it.
    second->close();
    QCOMPARE(t.ctx.main.ItemBrowserSink->MyWBSink(), nullptr);
}

void TestBrowser::localFilesRunOffline() {
    TestContext t;
    const QString path = t.dir.filePath(QStringLiteral("Saved.html"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    const QByteArray base = server.url(QString()).toUtf8();
    f.write("<html><head><link rel='stylesheet' href='" + base +
            "/style.css'></head><body>saved"
            "<img src='" +
            base + "/pixel.png'><iframe src='" + base +
            "/frame'></iframe>"
            "<script>fetch('" +
            base + "/script')</script></body></html>");
    f.close();
    WebBrowserPort port(t.ctx);
    port.open(path, BrowserPort::Offline::On);
    BrowserWindow* w = port.newest();
    QVERIFY(w->isOffline());
    QSignalSpy done(w->page(), &QWebEnginePage::loadFinished);
    QVERIFY(done.wait(kLoadMs));
    QCOMPARE(w->view()->url(), QUrl::fromLocalFile(path));
    // An online view afterwards: by the time it has loaded, the offline page's requests would
    // have arrived too.
    port.open(server.url("/after"), BrowserPort::Offline::Unchanged);
    QVERIFY(loadAndWait(port.newest()));
    for (const TinyHttpServer::Request& r : server.requests)
        QCOMPARE(r.target, QByteArray("/after"));
}

// Without a tray host the search view minimises the main window; a desktop without a task bar
// has no way back to it, so closing that view brings it back. A view that minimised nothing
// leaves the window as the user left it.
void TestBrowser::closingTheViewThatMinimisedTheWindowBringsItBack() {
    TestContext t;
    t.ctx.main.TrayHostAvailable = false;
    t.settings.setValue(QStringLiteral("TQRev12"), QStringLiteral("Locale"), QStringLiteral("SearchURL"),
                        server.url("/page"));
    TrayIcon tray;
    MainWindow window(t.ctx, tray);
    WebBrowserPort port(t.ctx);
    t.ctx.ports.mainWindow = &window;
    t.ctx.ports.browser = &port;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    window.toolbarAction(QStringLiteral("Search"))->trigger();
    BrowserWindow* view = port.newest();
    QVERIFY(view);
    QTRY_VERIFY(window.isMinimized());
    QVERIFY(loadAndWait(view));
    view->close();
    QTRY_VERIFY(!window.isMinimized());
    QVERIFY(window.QWidget::isVisible());

    // The user minimises it; a help view opened and closed leaves it so.
    window.showMinimized();
    QTRY_VERIFY(window.isMinimized());
    port.open(server.url("/other"), BrowserPort::Offline::Unchanged);
    BrowserWindow* other = port.newest();
    QVERIFY(loadAndWait(other));
    other->close();
    QVERIFY(window.isMinimized());
}

void TestBrowser::escapeAndCtrlWClose_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier);
    QTest::newRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier);
}

// The item page covers the work area: the key, pressed where the keyboard is in the page, closes
// the view and the sink lets go of it.
void TestBrowser::escapeAndCtrlWClose() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    TestContext t;
    WebBrowserPort port(t.ctx);
    port.open(server.url("/ws/eBayISAPI.dll?ViewItem&item=123"), BrowserPort::Offline::Unchanged);
    QPointer<BrowserWindow> w = port.newest();
    QVERIFY(loadAndWait(w));
    QCOMPARE(w->geometry().topLeft(), WebBrowserPort::workArea().topLeft());
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->view()->setFocus();
    QTRY_VERIFY_WITH_TIMEOUT(w->view()->focusProxy() && w->view()->focusProxy()->hasFocus(), kLoadMs);
    QTest::keyClick(w->view()->focusProxy(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY(w.isNull());
    QCOMPARE(t.ctx.main.ItemBrowserSink->MyWBSink(), nullptr);
}

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TestBrowser test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_x11_browser.moc"
