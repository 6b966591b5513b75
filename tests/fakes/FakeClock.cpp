#include "FakeClock.h"

#include <QCoreApplication>

void FakeClock::idleFor(qint64 ms)
{
    // Let real events in (a local server's reply), then let the fake time pass.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    if (ms > 0)
        advance(ms);
}
