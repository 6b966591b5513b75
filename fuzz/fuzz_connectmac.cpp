// The connect macro (Connect.mac): its records read as the count and the bytes allow, and a
// macro read and written again is the same macro.
#include "FuzzSupport.h"

#include "TestContext.h"
#include "connection/SysHook.h"

#include <QFile>
#include <QtEndian>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Fuzz::start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = Fuzz::bytes(data, size);
    const QVector<MacroEvent> events = SysHook::ParseMacro(bytes);
    FUZZ_CHECK(!events.isEmpty() && events[0].Message == events.size() - 1,
               QStringLiteral("record 0 counts the events"));
    FUZZ_CHECK(qsizetype(events.size()) * SysHook::kRecordBytes <=
                   std::max<qsizetype>(bytes.size(), SysHook::kRecordBytes),
               QStringLiteral("more events than the bytes hold"));
    const QByteArray written = SysHook::MacroBytes(events);
    FUZZ_CHECK(SysHook::ParseMacro(written) == events,
               QStringLiteral("a macro written reads back otherwise"));
    if (bytes.size() >= SysHook::kRecordBytes &&
        qFromLittleEndian<qint32>(bytes.constData()) == events.size() - 1)
        FUZZ_CHECK(written == bytes.left(written.size()),
                   QStringLiteral("a whole macro is written as it was read"));

    // From the program folder, as the dial reads it: the same events.
    TestContext& t = Fuzz::context();
    {
        QFile file(t.programDir() + QLatin1Char('/') + QLatin1String(SysHook::kMacroFile));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            Fuzz::failed(__FILE__, __LINE__, "write", QStringLiteral("the macro file could not be written"));
    }
    const int n = SysHook::LoadMacro(t.ctx);
    FUZZ_CHECK(n == events.size() - 1 && t.ctx.connection.MacroEvents == events,
               QStringLiteral("the file reads otherwise than its bytes"));
    return 0;
}
