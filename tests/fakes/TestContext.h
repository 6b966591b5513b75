#pragma once

#include "Context.h"
#include "FakeClock.h"
#include "Recorders.h"
#include "platform/EventPump.h"
#include "platform/MemorySettingsStore.h"
#include "platform/StatusLine.h"
#include "platform/TimeLocale.h"

#include <QTemporaryDir>

// A fresh context on fakes: fake clock, memory settings, recording sound and windows,
// scripted dialogs, and a temporary program folder.
struct TestContext {
    explicit TestContext(QTimeZone zone = QTimeZone::utc(), QLocale locale = QLocale(QLocale::English,
                                                                                   QLocale::UnitedStates));

    QTemporaryDir dir;
    FakeClock clock;
    EventPump pump{clock};
    MemorySettingsStore settings;
    RecordingSoundPlayer sound;
    ScriptedDialogs dialogs;
    RecordingWindow window;
    TimeLocale timeLocale;
    StatusLine status;
    Context ctx;

    QString programDir() const { return ctx.paths.programDir(); }
};
