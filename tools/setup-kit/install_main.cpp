// tq-install --from BIN_FOLDER --folder PROGRAM_FOLDER: the per-user install behind ./tq install.
#include "SetupKit.h"
#include "ui/ImageList.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    // The icon is drawn without a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt picks its platform plugin while this object is built, so the variable has to be set
    // before it.
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption(
        {QStringLiteral("from"), QStringLiteral("The build's bin folder."), QStringLiteral("folder")});
    parser.addOption(
        {QStringLiteral("folder"), QStringLiteral("The program folder."), QStringLiteral("folder")});
    parser.process(app);
    if (!parser.isSet(QStringLiteral("from")) || !parser.isSet(QStringLiteral("folder"))) {
        std::fprintf(stderr, "usage: tq-install --from BIN_FOLDER --folder PROGRAM_FOLDER\n");
        return 2;
    }

    QByteArray png;
    // The buffer writes straight into png, which therefore has to outlive it and holds the whole
    // picture after save().
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ImageList::Picture(1, 256).save(&buffer, "PNG");

    InstalledPrograms programs = InstalledPrograms::fromEnvironment();
    // install cleans the path in the same way; it is done here too so that the messages below show
    // the absolute path.
    const QString folder = QDir::cleanPath(QDir(parser.value(QStringLiteral("folder"))).absolutePath());
    const SetupKit::InstallResult result =
        SetupKit::install(parser.value(QStringLiteral("from")), folder, programs, png);
    // Printed on success as well, since a skipped program is a note and not a failure.
    for (const QString& note : result.notes)
        std::fprintf(stderr, "tq install: %s\n", qPrintable(note));
    // Taken after the install, so damage met while the records were read or written during it is
    // reported too, even when the install failed.
    for (const SettingsNotice& notice : programs.takeNotices())
        if (notice.damaged())
            std::fprintf(stderr, "tq install: %s\n", qPrintable(settingsNoticeText(notice)));
    if (!result.ok) return 1;
    std::printf("Installed %s into %s\n", qPrintable(SetupKit::kTitle), qPrintable(folder));
    // The quotes keep the printed command usable when the folder's name holds blanks.
    std::printf("Remove it with: \"%s/HNUninstall\" \"%s/%s\"\n", qPrintable(folder), qPrintable(folder),
                qPrintable(SetupKit::kLogName));
    return 0;
}
