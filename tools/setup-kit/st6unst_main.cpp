// ST6UNST -n LOGPATH -f -q: the setup kit's uninstaller (our stand-in), started by HNUninstall.
#include "SetupKit.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    InstalledPrograms programs = InstalledPrograms::fromEnvironment();
    QString error;
    const int code = SetupKit::uninstall(QCoreApplication::arguments().mid(1), programs, &error);
    if (code != 0) std::fprintf(stderr, "ST6UNST: %s\n", qPrintable(error));
    for (const SettingsNotice& notice : programs.takeNotices())
        if (notice.damaged()) std::fprintf(stderr, "ST6UNST: %s\n", qPrintable(settingsNoticeText(notice)));
    return code;
}
