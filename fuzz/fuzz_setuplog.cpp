// The setup log the uninstaller reads: whatever it names, the removal takes only the program's own
// files in the program folder; the user's files there and everything elsewhere stay.
#include "FuzzSupport.h"

#include "platform/InstalledPrograms.h"
#include "uninstaller/Uninstaller.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace {

bool write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Every entry under root with its bytes, but for the program's own files (which may go).
QMap<QString, QByteArray> kept(const QString& root, const QStringList& mayGo) {
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        if (mayGo.contains(relative) || it.fileInfo().isDir()) continue;
        QFile f(path);
        files.insert(relative, it.fileInfo().isSymLink()     ? QByteArray("(link)")
                               : f.open(QIODevice::ReadOnly) ? f.readAll()
                                                             : QByteArray("(unreadable)"));
    }
    return files;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString root = Fuzz::freshFolder();
    const QString program = root + QStringLiteral("/program");
    // The install's files, the user's own beside them, and files elsewhere of the same names. The
    // program's Sounds and Saved Items are links to folders elsewhere that hold names the
    // removal takes in its own folders.
    const QStringList own{QStringLiteral("program/Tesquil_120"),
                          QStringLiteral("program/Help/Getting Started.Htm"),
                          QStringLiteral("program/Help/Listed.htm"), QStringLiteral("program/ST6UNST.LOG"),
                          QStringLiteral("program/Auction Items.dat")};
    for (const QString& f : own)
        write(root + u'/' + f, "the program's");
    for (const QString& f :
         {QStringLiteral("program/Help/notes.txt"), QStringLiteral("program/letter.txt"),
          QStringLiteral("elsewhere/Tesquil_120"), QStringLiteral("elsewhere/Help/Getting Started.Htm"),
          QStringLiteral("elsewhere/Help/Listed.htm"), QStringLiteral("elsewhere/Auction Items.bak"),
          QStringLiteral("elsewhere/Sounds/Win.wav"), QStringLiteral("home/document.txt")})
        write(root + u'/' + f, "the user's");
    QFile::link(root + QStringLiteral("/elsewhere"), program + QStringLiteral("/Saved Items"));
    QFile::link(root + QStringLiteral("/elsewhere/Sounds"), program + QStringLiteral("/Sounds"));
    write(program + QStringLiteral("/ST6UNST.LOG"), Fuzz::bytes(data, size));

    Uninstaller::Places places{
        root + QStringLiteral("/settings"), root + QStringLiteral("/home"),
        InstalledPrograms(root + QStringLiteral("/data"), root + QStringLiteral("/cache")), nullptr,
        root + QStringLiteral("/autostart/tessaly-quillon.desktop")};
    const QString key = QStringLiteral("Tessaly Quillon II");
    places.programs.setValue(key, InstalledPrograms::kDisplayName, QStringLiteral("Tessaly Quillon II"));
    places.programs.setValue(key, InstalledPrograms::kInstallLocation, program);
    places.programs.setValue(key, InstalledPrograms::kProgRegKey, QStringLiteral("TQRev12"));

    // The links may go, not what they name; files the log names as the install's may go too, in
    // the program folder.
    QStringList mayGo =
        own + QStringList{QStringLiteral("program/Saved Items"), QStringLiteral("program/Sounds")};
    for (const QString& file : Uninstaller::installedFilesOf(Fuzz::text(Fuzz::bytes(data, size))))
        mayGo << QStringLiteral("program/") + file;
    const QMap<QString, QByteArray> before = kept(root, mayGo);
    const Uninstaller::Loaded loaded = Uninstaller::load({program + QStringLiteral("/ST6UNST.LOG")}, places);
    if (loaded.program) {
        const Uninstaller::Program& p = *loaded.program;
        FUZZ_CHECK(!p.AppTitle.isEmpty() && key.startsWith(p.AppTitle),
                   QStringLiteral("chose a program by ") + p.AppTitle);
        FUZZ_CHECK(p.AppDir == program && p.mayClean, QStringLiteral("the log's own folder"));
        Uninstaller::cleanUp(p, places);
    }
    const QMap<QString, QByteArray> after = kept(root, mayGo);
    // The record and the kit go with the last install; they are the install's, not the user's.
    QStringList lost;
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (!it.key().startsWith(QStringLiteral("data/")) && !it.key().startsWith(QStringLiteral("cache/")) &&
            after.value(it.key()) != it.value())
            lost << it.key();
    FUZZ_CHECK(lost.isEmpty(),
               QStringLiteral("the removal took what was not the program's: ") + lost.join(u' '));
    QDir(root).removeRecursively();
    return 0;
}
