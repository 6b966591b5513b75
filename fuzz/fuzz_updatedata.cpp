// The update description (UpdateData.dat), as the download window reads it and as the updater
// installs from it: every name asked of the server stays in the update folder, and every file
// the updater writes stays inside the program folder, whatever the (signed) description says.
#include "FuzzSupport.h"

#include "FakeClock.h"
#include "ProgramInfo.h"
#include "TestContext.h"
#include "TestSigner.h"
#include "platform/ReleaseBinding.h"
#include "site/SiteHosts.h"
#include "update/UpdateFolder.h"
#include "updater/Updater.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QUrl>

namespace {

// LLVMFuzzerInitialize sets this as the update server's address, so fileUrl and the host checks
// below work from the same value.
const QString kServer = QStringLiteral("https://updates.example.net");
// Payloads staged for at most this many files; a description counting more fails on the first
// one missing, after its targets were checked.
constexpr int kMostPayloads = 16;

const TestSigner& signer() {
    static const TestSigner s = TestSigner::fixed();
    return s;
}

// A short write counts as failure. Folders are not made here, so the caller makes them first.
bool write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A file that cannot be read still yields a value, so it stays in the before and after comparison.
QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// What the download window does with the description's lines before it asks for any file.
void readAsTheWindowDoes(Context& ctx, const QString& text) {
    const QStringList lines = UpdateFolder::lines(text);
    const QString host = QUrl(kServer).host();
    // value() gives an empty string for a missing line, so an empty description stays in range.
    if (UpdateFolder::onUpdateServer(lines.value(0), kServer)) {
        const QUrl url(lines.value(0), QUrl::TolerantMode);
        FUZZ_CHECK(url.host() == host,
                   QStringLiteral("line 0 taken as on the update server: ") + lines.value(0));
        FUZZ_CHECK(url.scheme() == u"http" || url.scheme() == u"https", QStringLiteral("line 0's scheme"));
    }
    UpdateFolder::descriptionComplete(lines, QStringLiteral("2.0.0.10"), kProgramVersion);
    // The count is the description's own claim, so it is capped at the number of lines there are.
    const int n = std::min(UpdateFolder::leadingCount(lines.value(3)), int(lines.size()));
    FUZZ_CHECK(n >= 0, QStringLiteral("a negative count"));
    const QString folder = QStringLiteral("/Updates/") + kProgramTitle + u'/';
    for (int i = 0; i < n && 4 + 2 * i < lines.size(); ++i) {
        const QString& name = lines[4 + 2 * i];
        // A refused name is never turned into an address, so the checks below concern accepted
        // names only.
        if (!UpdateFolder::usableRemoteName(name)) continue;
        const QUrl url(UpdateFolder::fileUrl(ctx, name), QUrl::StrictMode);
        // The decoded path must equal the raw name: a "?" or "#" left unescaped would move part of
        // the name into the query or fragment.
        FUZZ_CHECK(url.isValid() && url.host() == host && !url.hasQuery() && !url.hasFragment() &&
                       url.path(QUrl::FullyDecoded) == folder + name,
                   QStringLiteral("the name \"%1\" is asked as %2").arg(name, url.toString()));
        ReleaseBinding::targetFile(lines.value(5 + 2 * i));
    }
}

// Every file under root, with its bytes, but for the program folder's.
QMap<QString, QByteArray> outside(const QString& root, const QString& program) {
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The slash keeps a sibling such as "program2" in the map, where a bare prefix test would
        // drop it.
        if (path == program || path.startsWith(program + u'/')) continue;
        // Links are tested first because isDir() follows them; recording the target shows a link
        // that was pointed elsewhere.
        files.insert(path, it.fileInfo().isSymLink() ? "-> " + it.fileInfo().symLinkTarget().toUtf8()
                           : it.fileInfo().isDir()   ? QByteArray("(folder)")
                                                     : read(path));
    }
    return files;
}

// The updater run over a program folder that holds an installed, signed program, the signed
// description and a signed payload for each target it names.
void installAsTheUpdaterDoes(const QByteArray& description) {
    const QString root = Fuzz::freshFolder();
    const QString program = root + QStringLiteral("/program");
    const QString elsewhere = root + QStringLiteral("/elsewhere");
    QDir().mkpath(program + QStringLiteral("/Help"));
    QDir().mkpath(program + QStringLiteral("/Sounds"));
    QDir().mkpath(elsewhere);
    write(elsewhere + QStringLiteral("/kept"), "not the program's");
    // These two links, one to a folder and one to a file, lead out of the program folder. A write
    // through either lands in elsewhere and shows in the comparison below.
    QFile::link(elsewhere, program + QStringLiteral("/Linked"));
    QFile::link(elsewhere + QStringLiteral("/kept"), program + QStringLiteral("/Help/kept"));
    const QByteArray old("the installed program");
    write(program + QStringLiteral("/Tesquil_120"), old);
    write(program + QStringLiteral("/Tesquil_120.minisig"),
          signer().signFor(old, QStringLiteral("Tesquil_120"), QStringLiteral("1.0")));

    const QString version = QStringLiteral("2.0");
    // Only one final CRLF is left out of the signed text, while the file keeps it: "a\r\n\r\n" is
    // signed as "a\r\n".
    const QByteArray signedText = description.endsWith("\r\n") ? description.chopped(2) : description;
    write(program + u'/' + Updater::kUpdateData, description);
    write(program + u'/' + Updater::kUpdateData + Updater::kSignatureSuffix,
          signer().signFor(signedText, Updater::kUpdateData, version));
    QString error;
    // A description that does not parse gets no payloads, but the updater is still run over it.
    if (const std::optional<Updater::Description> d = Updater::parseDescription(description, &error)) {
        for (int i = 0; i < std::min<qsizetype>(d->targets.size(), kMostPayloads); ++i) {
            const QByteArray payload = "payload " + QByteArray::number(i);
            write(program + u'/' + Updater::payloadName(i), payload);
            // The signature names the target the payload is meant for, not the name it is staged
            // under.
            write(program + u'/' + Updater::payloadName(i) + Updater::kSignatureSuffix,
                  signer().signFor(payload, ReleaseBinding::targetFile(d->targets[i]), version));
        }
    }

    // Taken after all staging, so any difference later comes from the run.
    const QMap<QString, QByteArray> before = outside(root, program);
    FakeClock clock;
    const Minisign key(signer().publicKey());
    QString started;
    Updater::Hooks hooks;
    hooks.reportFailure = [](const QString&) {};
    // Notes the path and reports success, so no program is really started.
    hooks.start = [&started](const QString& path, const QString&, QString*) {
        started = path;
        return true;
    };
    Updater::Run run(program, key, clock, hooks);
    const bool installed = run.Form_Load();
    const QMap<QString, QByteArray> after = outside(root, program);
    // The maps hold paths and contents, so an added, removed or altered entry fails alike.
    FUZZ_CHECK(before == after, QStringLiteral("the updater changed files outside the program folder: %1")
                                    .arg(QStringList(after.keys()).join(u' ')));
    // Resolved, since the fresh folder's own path may lead through a link; the started path is
    // expected in this resolved form.
    const QString canonical = QFileInfo(program).canonicalFilePath();
    if (installed)
        FUZZ_CHECK(started.startsWith(canonical + u'/'),
                   QStringLiteral("started a program outside: ") + started);
    QDir(root).removeRecursively();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::start();
    SiteHosts::setAddress(Fuzz::context().ctx, SiteHost::UpdateServer, kServer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = Fuzz::bytes(data, size);
    // The window's side reads the input as text and the updater's side reads the raw bytes, both
    // from the same input.
    readAsTheWindowDoes(Fuzz::context().ctx, Fuzz::text(bytes));

    QString error;
    if (const std::optional<Updater::Description> d = Updater::parseDescription(bytes, &error)) {
        for (const QString& raw : d->targets) {
            // A target without a relative path counts as refused, and there is nothing to check
            // for it.
            if (const std::optional<QString> relative = Updater::targetRelative(raw)) {
                // Resolved as text, without the disk: "a/../../x" becomes "/x" and fails the
                // prefix test. "a/../b" becomes "/program/b" and passes it, so the separate test
                // for ".." is needed to reject it.
                const QString path = QDir::cleanPath(QStringLiteral("/program/") + *relative);
                FUZZ_CHECK(path.startsWith(QStringLiteral("/program/")) &&
                               !relative->split(u'/').contains(u".."),
                           QStringLiteral("a target outside the program folder: ") + raw);
            }
        }
    }
    // Run even when parsing failed, since a bad description must leave the outside files alone
    // too.
    installAsTheUpdaterDoes(bytes);
    return 0;
}
