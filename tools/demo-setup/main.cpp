// demo-setup: points a fresh settings folder at the local auction site, stores the demo user, the
// LAN connection and the first-start record.
//   demo-setup --settings DIR --program DIR --site URL --user ID --password PASS [--daytime HOST:PORT]
//   demo-setup --list SCENARIO     prints the scenario's auctions: number, title, minutes to the end
//   demo-setup --demo-user SCENARIO  prints the scenario's first user: the ID, then the password
#include "Context.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "bidding/ClockSync.h"
#include "mainwindow/StartForm.h"
#include "platform/FileSettingsStore.h"
#include "platform/Paths.h"
#include "platform/PrivateFiles.h"
#include "platform/Protector.h"
#include "settings/CountrySites.h"
#include "site/SiteHosts.h"
#include "site/StoredPasswords.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <optional>

namespace {

// The scenario's object; nothing, and the reason on standard error, when it cannot be read.
std::optional<QJsonObject> readScenario(const QString& path) {
    QTextStream err(stderr);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        err << "demo-setup: cannot read " << path << ": " << file.errorString() << Qt::endl;
        return std::nullopt;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError) {
        err << "demo-setup: " << path << " is not a scenario: " << parse.errorString() << " at byte "
            << parse.offset << Qt::endl;
        return std::nullopt;
    }
    if (!doc.isObject()) {
        err << "demo-setup: " << path << " is not a scenario: it holds no object" << Qt::endl;
        return std::nullopt;
    }
    return doc.object();
}

// The first user of the scenario, who is the demo's user: the ID and the password, one a line.
int demoUser(const QString& path) {
    QTextStream out(stdout), err(stderr);
    const std::optional<QJsonObject> scenario = readScenario(path);
    if (!scenario) return 1;
    const QJsonArray users = scenario->value(u"users").toArray();
    const QJsonObject first = users.isEmpty() ? QJsonObject() : users.first().toObject();
    const QString id = first.value(u"id").toString(), password = first.value(u"password").toString();
    if (id.isEmpty() || password.isEmpty() || id.contains(u'\n') || password.contains(u'\n')) {
        err << "demo-setup: " << path
            << " names no demo user: its \"users\" must begin with one that has an \"id\" and a \"password\""
            << Qt::endl;
        return 1;
    }
    out << id << '\n' << password << Qt::endl;
    return 0;
}

// The auctions a user can add, as the site has them at its start.
int listAuctions(const QString& path) {
    QTextStream out(stdout), err(stderr);
    const std::optional<QJsonObject> scenario = readScenario(path);
    if (!scenario) return 1;
    const QJsonArray auctions = scenario->value(u"auctions").toArray();
    for (const QJsonValue v : auctions) {
        const QJsonObject a = v.toObject();
        // To the nearest minute, as the program's own countdown reads then; at least one.
        const int minutes = qMax(1, (a.value(u"end").toInt() + 30) / 60);
        out << "  " << a.value(u"item").toString() << "  " << a.value(u"title").toString() << "  (ends in "
            << minutes << (minutes == 1 ? " minute)" : " minutes)") << Qt::endl;
    }
    if (auctions.isEmpty()) out << "  (none: the scenario lists no auctions)" << Qt::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser args;
    args.setApplicationDescription(QStringLiteral("Writes the demo settings for the local auction site."));
    args.addHelpOption();
    const QCommandLineOption settingsOpt(QStringLiteral("settings"), QStringLiteral("Settings folder."),
                                         QStringLiteral("DIR"));
    const QCommandLineOption programOpt(QStringLiteral("program"), QStringLiteral("Program folder."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption siteOpt(QStringLiteral("site"), QStringLiteral("Base URL of the local site."),
                                     QStringLiteral("URL"));
    const QCommandLineOption userOpt(QStringLiteral("user"), QStringLiteral("Demo user ID."),
                                     QStringLiteral("ID"));
    const QCommandLineOption passOpt(QStringLiteral("password"), QStringLiteral("Demo user's password."),
                                     QStringLiteral("PASS"));
    const QCommandLineOption daytimeOpt(
        QStringLiteral("daytime"),
        QStringLiteral("The local site's daytime server, for every daytime server."),
        QStringLiteral("HOST:PORT"));
    const QCommandLineOption listOpt(QStringLiteral("list"),
                                     QStringLiteral("Print the auctions of a scenario."),
                                     QStringLiteral("SCENARIO"));
    const QCommandLineOption demoUserOpt(
        QStringLiteral("demo-user"), QStringLiteral("Print the first user of a scenario: ID, then password."),
        QStringLiteral("SCENARIO"));
    args.addOptions({settingsOpt, programOpt, siteOpt, userOpt, passOpt, daytimeOpt, listOpt, demoUserOpt});
    args.process(app);
    if (args.isSet(listOpt)) return listAuctions(args.value(listOpt));
    if (args.isSet(demoUserOpt)) return demoUser(args.value(demoUserOpt));
    QTextStream err(stderr);
    for (const QCommandLineOption* o : {&settingsOpt, &programOpt, &siteOpt, &userOpt, &passOpt}) {
        if (!args.isSet(*o)) {
            err << "demo-setup: --" << o->names().first() << " is missing" << Qt::endl;
            return 2;
        }
    }
    QString site = args.value(siteOpt).trimmed();
    while (site.endsWith(u'/'))
        site.chop(1);
    if (!site.startsWith(QLatin1String("http://127.")) &&
        !site.startsWith(QLatin1String("http://localhost"))) {
        err << "demo-setup: the site must be a local address, not " << site << Qt::endl;
        return 2;
    }
    const QString daytime = args.value(daytimeOpt).trimmed();
    if (args.isSet(daytimeOpt) && !daytime.startsWith(QLatin1String("127.")) &&
        !daytime.startsWith(QLatin1String("localhost:"))) {
        err << "demo-setup: the daytime server must be a local address, not " << daytime << Qt::endl;
        return 2;
    }

    const QString settingsDir = args.value(settingsOpt);
    // The settings hold the site passwords' protected form: the owner's folder alone.
    if (!PrivateFiles::ensureFolder(settingsDir) ||
        !QFile::setPermissions(settingsDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        err << "demo-setup: cannot make the settings folder " << settingsDir << Qt::endl;
        return 1;
    }
    FileSettingsStore store(settingsDir);
    Protector protector(settingsDir);
    Ports ports;
    ports.settings = &store;
    ports.protector = &protector;
    Context ctx(ports, Paths(args.value(programOpt)));

    bool ok = true;
    for (SiteHost host : {SiteHost::SignIn, SiteHost::Cgi, SiteHost::ItemPage, SiteHost::Listings,
                          SiteHost::Bid, SiteHost::Feedback, SiteHost::Home, SiteHost::Pages})
        ok &= SiteHosts::setAddress(ctx, host, site);
    if (!daytime.isEmpty())
        for (int i = 0; i < ClockSync::kServerCount; ++i)
            ok &= ClockSync::setServer(ctx, i, daytime);

    namespace L = Catalogue::Locale;
    namespace O = Catalogue::Options;
    // The local site's own home and search pages, as the site list makes them from the hosts
    // above: choosing the site again in Setup (which every opening does) writes the same.
    const CountrySite us = CountrySites::row(ctx, 0);
    ok &= WriteSetting(ctx, kAppName, L::Section, L::CGI, site + u'/');
    ok &= WriteSetting(ctx, kAppName, L::Section, L::HomeSite, us.HomeSite);
    ok &= WriteSetting(ctx, kAppName, L::Section, L::SearchURL, us.SearchURL);
    const QString user = args.value(userOpt);
    ok &= WriteSetting(ctx, kAppName, O::Section, O::LastUser, user);
    ok &= General::StoreUserPass(ctx, user, args.value(passOpt));
    // The local site is on the machine itself: a LAN connection, as the wizard's DSL or cable
    // choice writes it, so no bid asks to dial.
    ok &= WriteSetting(ctx, kAppName, O::Section, O::AutoDialType, QStringLiteral("2"));
    // The two starting categories, as the first-run wizard writes them.
    namespace C = Catalogue::Categories;
    ok &= WriteSetting(ctx, kAppName, C::Section, C::GeneralCategory, C::Current);
    ok &= WriteSetting(ctx, kAppName, C::Section, C::ClosedItemsCategory, C::Other);
    // The demo opens on the main window: the start form finds a start before this one, so the
    // first-run wizard stays for a real first start.
    ok &=
        WriteSetting(ctx, kAppName, Splash::kFirstStartSection, Splash::kFirstStartKey, QStringLiteral("1"));
    // What the store did with a damaged settings file: no log and no window here.
    ReportSettingsFile(ctx);
    for (const QString& line : ctx.settings.PendingLogLines)
        err << "demo-setup: " << line << Qt::endl;
    if (!ok) {
        err << "demo-setup: could not write the settings in " << settingsDir << Qt::endl;
        return 1;
    }
    return 0;
}
