#pragma once

#include "Context.h"
#include "FakeClock.h"
#include "FakeMainWindow.h"
#include "Recorders.h"
#include "TestSite.h"
#include "platform/EventPump.h"
#include "platform/MemorySettingsStore.h"
#include "platform/Protector.h"
#include "platform/StatusLine.h"
#include "platform/TcpDaytimePort.h"
#include "platform/TimeLocale.h"

#include <QTemporaryDir>

// A fresh context on fakes: fake clock, memory settings, recording sound and windows,
// scripted dialogs, the real daytime connections, a starter that records, a temporary program
// folder, and a protector whose key lies in the temporary folder's "config/tessaly-quillon". Its
// site hosts and daytime servers refuse (TestSite::refuseAll) until the test points them at the
// local site.
struct TestContext {
    explicit TestContext(const QTimeZone& zone = QTimeZone::utc(),
                         const QLocale& locale = QLocale(QLocale::English, QLocale::UnitedStates));

    QTemporaryDir dir;
    FakeClock clock;
    EventPump pump{clock};
    MemorySettingsStore settings;
    RecordingSoundPlayer sound;
    ScriptedDialogs dialogs;
    RecordingWindow window;
    TimeLocale timeLocale;
    StatusLine status;
    Protector protector{dir.path() + QStringLiteral("/config/tessaly-quillon")};
    FakeClipboard clipboard;
    FakeMainWindow mainWindow;
    RecordingBrowser browser;
    TcpDaytimePort daytime;
    RecordingStarter starter;
    Context ctx;

    QString programDir() const { return ctx.paths.programDir(); }
};
