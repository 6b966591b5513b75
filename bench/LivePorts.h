#pragma once

// What a bench's live context runs on: the real clock, network and daytime connections, settings
// in memory, the status line, and one fixed zone and locale, so figures do not move with the
// machine's own.
#include "Context.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/MemorySettingsStore.h"
#include "platform/NetworkSession.h"
#include "platform/StatusLine.h"
#include "platform/TcpDaytimePort.h"
#include "platform/TimeLocale.h"

#include <QLocale>
#include <QTimeZone>

struct LivePorts {
    SystemClock clock;
    EventPump pump{clock};
    MemorySettingsStore settings;
    StatusLine status;
    NetworkSession session;
    TcpDaytimePort daytime;
    TimeLocale timeLocale;

    explicit LivePorts(const QTimeZone& zone = QTimeZone("America/Los_Angeles"))
        : timeLocale(zone, QLocale(QLocale::English, QLocale::UnitedStates)) {}

    Ports ports() {
        Ports p;
        p.clock = &clock;
        p.pump = &pump;
        p.settings = &settings;
        p.status = &status;
        p.network = &session;
        p.timeLocale = &timeLocale;
        p.daytime = &daytime;
        return p;
    }
};
