// tq-mocksite: the local auction site for the demo and for trying the program by hand.
// Prints its base URL as the first line, the daytime server's address as the second, and
// runs until SIGTERM or SIGINT.
#include "DaytimeServer.h"
#include "MockSite.h"
#include "Scenario.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

int main(int argc, char** argv) {
    // Block the stop signals before any thread starts, then take them from a signalfd in the loop.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Threads inherit this mask from the thread that starts them. Without the block SIGTERM would
    // end the process at once, and site.stop() at the end would not run.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tq-mocksite"));

    QCommandLineParser args;
    args.setApplicationDescription(QStringLiteral("The local auction site (a test fixture)."));
    args.addHelpOption();
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("HTTP port (0: any free one)."),
                                     QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption daytimeOpt(QStringLiteral("daytime-port"),
                                        QStringLiteral("Daytime port (0: any free one)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption scenarioOpt(QStringLiteral("scenario"), QStringLiteral("Scenario file (JSON)."),
                                         QStringLiteral("FILE"));
    const QCommandLineOption updatesOpt(QStringLiteral("updates"),
                                        QStringLiteral("Folder served as the update folder."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption offsetOpt(
        QStringLiteral("clock-offset"),
        QStringLiteral("Milliseconds the site's clock runs ahead of this machine's."), QStringLiteral("MS"),
        QStringLiteral("0"));
    const QCommandLineOption startOpt(
        QStringLiteral("scenario-start"),
        QStringLiteral("UTC instant in milliseconds the scenario's times count from (default: now)."),
        QStringLiteral("MS"));
    const QCommandLineOption quietOpt(QStringLiteral("quiet"),
                                      QStringLiteral("Do not list requests on stderr."));
    const QCommandLineOption faultOpt(
        QStringLiteral("fault"),
        QStringLiteral(
            "A fault for one kind of page, KIND=FAULT (repeatable). KIND: item, sign-in, sign-in-post, "
            "review, bid, time, mature, listings, update. FAULT: slow:MS, stall, empty, status:CODE[:BODY], "
            "close, garbage, adult, busy, nolength, short, statuspage:CODE, otheritem:N, notprocessed, "
            "ended, "
            "nested:BYTES, endless, unclosed:BYTES, running, endlessredirect, redirect:BYTES, "
            "gzipbomb:BYTES, "
            "falsegzip, crcookie, trickle:BYTES_PER_S; add *N for the next N requests only. Example: --fault "
            "bid=status:500"),
        QStringLiteral("KIND=FAULT"));
    const QCommandLineOption redirectOpt(
        QStringLiteral("sign-in-redirect"),
        QStringLiteral("Answer a welcomed sign-in with a redirect to its welcome page (302 Found)."));
    args.addOptions(
        {portOpt, daytimeOpt, scenarioOpt, startOpt, updatesOpt, offsetOpt, quietOpt, faultOpt, redirectOpt});
    // Ends the process itself on --help or an unknown option, so the code below sees parsed
    // options.
    args.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    // Declared after app and the streams, so it is destroyed before them; the handlers connected
    // below write to err by reference.
    MockSite site;
    bool offsetOk = false;
    // The whole text must be a number: "250" and "-250" pass, "250ms" and an empty value end with
    // exit code 2.
    const qint64 clockOffset = args.value(offsetOpt).toLongLong(&offsetOk);
    if (!offsetOk) {
        err << "tq-mocksite: --clock-offset takes a number of milliseconds" << Qt::endl;
        return 2;
    }
    // Set before the scenario is read, because its default start comes from site.nowUtcMs(). With
    // an offset of 60000 the function given here returns a time one minute ahead of the machine's.
    if (clockOffset != 0)
        site.setNow([clockOffset] { return QDateTime::currentMSecsSinceEpoch() + clockOffset; });

    if (args.isSet(scenarioOpt)) {
        QFile f(args.value(scenarioOpt));
        if (!f.open(QIODevice::ReadOnly)) {
            err << "tq-mocksite: cannot read " << f.fileName() << Qt::endl;
            return 2;
        }
        QString error;
        const QByteArray json = f.readAll();
        QStringList faults;
        // With --scenario-start the times count from a fixed instant instead, so one file can be
        // loaded again with the same absolute times. An auction with "end": 300 then ends 300
        // seconds after that instant.
        qint64 start = site.nowUtcMs();
        if (args.isSet(startOpt)) {
            bool ok = false;
            start = args.value(startOpt).toLongLong(&ok);
            if (!ok) {
                err << "tq-mocksite: --scenario-start takes a UTC instant in milliseconds" << Qt::endl;
                return 2;
            }
        }
        // The faults are read after the model has loaded without an error, and both calls report
        // through the same text. Either failure stops the program before it listens on a port.
        if (!Scenario::load(site.model(), json, start, &error) || !Scenario::faults(json, &faults, &error)) {
            err << "tq-mocksite: " << f.fileName() << ": " << error << Qt::endl;
            return 2;
        }
        for (const QString& rule : faults) {
            // A scenario's rule takes the same "KIND=FAULT" form and the same call as --fault, and
            // the first one refused ends the start.
            if (!site.setFaultRule(rule, &error)) {
                err << "tq-mocksite: " << f.fileName() << ": " << error << Qt::endl;
                return 2;
            }
        }
    }
    // Faults from the command line come after the scenario's and replace them kind by kind.
    for (const QString& rule : args.values(faultOpt)) {
        QString error;
        if (!site.setFaultRule(rule, &error)) {
            err << "tq-mocksite: " << error << Qt::endl;
            return 2;
        }
    }
    if (args.isSet(updatesOpt)) site.setUpdateFolder(args.value(updatesOpt));
    site.setSignInRedirect(args.isSet(redirectOpt));

    // Scenario and faults are in place before the site listens, so the first request already meets
    // them. Failures from here on return 1, those of options and files above return 2.
    if (!site.start(quint16(args.value(portOpt).toUInt()))) {
        err << "tq-mocksite: cannot listen on port " << args.value(portOpt) << Qt::endl;
        return 1;
    }
    if (!site.startDaytime(quint16(args.value(daytimeOpt).toUInt()))) {
        err << "tq-mocksite: cannot listen on daytime port " << args.value(daytimeOpt) << Qt::endl;
        return 1;
    }
    // Printed once both servers listen, so a script that waits for these lines can connect right
    // away. Qt::endl flushes, which matters when stdout is a pipe. The daytime port is asked from
    // the site, since the option may be 0 for any free port.
    out << site.baseUrl() << Qt::endl;
    out << "daytime 127.0.0.1:" << site.daytimePort() << Qt::endl;

    if (!args.isSet(quietOpt)) {
        // The signal carries an index into the request log. Each request becomes one line: arrival
        // time in UTC, method, path and query, then the parts below that have a value.
        QObject::connect(&site, &MockSite::requestArrived, &app, [&](int i) {
            const MockRequest& r = site.requestLog().at(i);
            err << QDateTime::fromMSecsSinceEpoch(r.arrivalUtcMs, Qt::UTC).toString(Qt::ISODateWithMs) << ' '
                << r.method << ' ' << r.path << (r.rawQuery.isEmpty() ? "" : "?") << r.rawQuery;
            // A post's kind and item (its body is not listed), the user it names and the session
            // it ran in.
            const bool post = r.method == QLatin1String("POST");
            const QString item = post ? r.value(QStringLiteral("item")) : QString();
            if (post) err << " page=" << MockSite::pageName(r.page);
            if (!item.isEmpty()) err << " item=" << item;
            if (const QString user = MockSite::requestUser(r); !user.isEmpty()) err << " for " << user;
            if (!r.sessionUser.isEmpty()) err << " as " << r.sessionUser;
            err << Qt::endl;
        });
        QObject::connect(&site, &MockSite::bidRecorded, &app,
                         [&](const QString& item, const QString& bidder, qint64 cents, qint64) {
                             // Splits cents into units and a two-digit rest: 1205 gives 12 and 5,
                             // padded to "12.05". The signal's fourth value is not printed.
                             err << "bid recorded: item " << item << " by " << bidder << " max "
                                 << cents / 100 << '.' << QString::number(cents % 100).rightJustified(2, '0')
                                 << Qt::endl;
                         });
    }

    // The -1 asks for a new descriptor. A stop signal that came during the start is still pending
    // because of the mask, so it is read as soon as the loop runs.
    const int sfd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (sfd < 0) {
        err << "tq-mocksite: signalfd failed" << Qt::endl;
        return 1;
    }
    QSocketNotifier stopNotifier(sfd, QSocketNotifier::Read);
    QObject::connect(&stopNotifier, &QSocketNotifier::activated, &app, [sfd] {
        signalfd_siginfo info;
        // The read takes the signal off the descriptor; left unread, it would keep the descriptor
        // readable and the notifier firing.
        if (read(sfd, &info, sizeof info) > 0) QCoreApplication::quit();
    });

    // quit() makes exec() return 0, so a stop by signal counts as success. The site is stopped
    // while app still exists, and the descriptor is closed after the loop that watched it has
    // ended.
    const int rc = app.exec();
    site.stop();
    close(sfd);
    return rc;
}
