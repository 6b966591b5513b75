/*
 * Keeps up one process in which many inputs run one after another, sharing one Qt application, one
 * context and one scratch folder. start() has to come first. What an input leaves in the context
 * is still there for the next, so a target resets what it depends on. A failed check and a fatal
 * Qt message both end in abort(), which libFuzzer reports as a crash.
 */
#include "FuzzSupport.h"

#include "TestContext.h"
#include "platform/Cp1252.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace Fuzz {

namespace {
void quiet(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "Qt fatal: %s\n", qPrintable(message));
        std::abort();
    }
}
} // namespace

void start() {
    // Static because QCoreApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance()) return;
    qInstallMessageHandler(quiet);
    // Lives as long as the process: libFuzzer never returns from its loop.
    new QCoreApplication(argc, argv);
}

void failed(const char* file, int line, const char* condition, const QString& detail) {
    std::fprintf(stderr, "\n%s:%d: check failed: %s\n  %s\n", file, line, condition,
                 detail.toUtf8().constData());
    std::fflush(stderr);
    std::abort();
}

QByteArray bytes(const uint8_t* data, size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

QString text(const QByteArray& bytes) {
    return Cp1252::decodeUtf8OrCp1252(bytes);
}

TestContext& context() {
    // Allocated and never deleted, so no destructor runs at exit.
    static TestContext* context = new TestContext;
    return *context;
}

QString scratch() {
    // ./tq fuzz names a folder and removes it after the run, also after a crash.
    static const QString given = qEnvironmentVariable("TQ_FUZZ_SCRATCH");
    if (!given.isEmpty()) {
        QDir().mkpath(given);
        return given;
    }
    static QTemporaryDir dir;
    return dir.path();
}

QString freshFolder() {
    static quint64 serial = 0;
    const QString folder = scratch() + QStringLiteral("/run") + QString::number(++serial);
    // Numbering restarts at 1 in each process, so a given scratch folder may still hold an earlier
    // process's run1.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

// "a\n\nb" gives "a", an empty part and "b". The end also reads as empty, so only atEnd() tells
// the two apart.
QByteArray Input::part(char separator) {
    if (at_ >= bytes_.size()) return {};
    const qsizetype end = bytes_.indexOf(separator, at_);
    const qsizetype stop = end < 0 ? bytes_.size() : end;
    QByteArray out = bytes_.mid(at_, stop - at_);
    at_ = end < 0 ? bytes_.size() : end + 1;
    return out;
}

} // namespace Fuzz
