// demo-setup: points a fresh settings folder at the local auction site and stores the demo user.
//   demo-setup --settings DIR --program DIR --site URL --user ID --password PASS
#include "Context.h"
#include "items/SignIn.h"
#include "items/SiteHosts.h"
#include "platform/FileSettingsStore.h"
#include "platform/Paths.h"
#include "platform/Protector.h"
#include "settings/Settings.h"
#include "settings/SettingsCatalogue.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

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
    args.addOptions({settingsOpt, programOpt, siteOpt, userOpt, passOpt});
    args.process(app);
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

    const QString settingsDir = args.value(settingsOpt);
    QDir().mkpath(settingsDir);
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

    namespace L = Catalogue::Locale;
    namespace O = Catalogue::Options;
    // The site has no home page of its own: a seller's listings serve as home and search.
    const QString listings =
        site +
        QStringLiteral("/ws/eBayISAPI.dll?ViewSellersOtherItems&include=0&userid=oldclocks&sort=3&rows=200"
                       "&since=-1&rd=1");
    ok &= WriteSetting(ctx, kAppName, L::Section, L::CGI, site + u'/');
    ok &= WriteSetting(ctx, kAppName, L::Section, L::HomeSite, listings);
    ok &= WriteSetting(ctx, kAppName, L::Section, L::SearchURL, listings);
    const QString user = args.value(userOpt);
    ok &= WriteSetting(ctx, kAppName, O::Section, O::LastUser, user);
    ok &= General::StoreUserPass(ctx, user, args.value(passOpt));
    if (!ok) {
        err << "demo-setup: could not write the settings in " << settingsDir << Qt::endl;
        return 1;
    }
    return 0;
}
