#include "connection/SysHook.h"

#include "Context.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/InputPlayer.h"

#include <QFile>
#include <QtEndian>
#include <cmath>

namespace SysHook {

QVector<MacroEvent> ParseMacro(const QByteArray& bytes) {
    auto field = [&bytes](qsizetype record, int index) {
        return qFromLittleEndian<qint32>(bytes.constData() + record * kRecordBytes + index * 4);
    };
    QVector<MacroEvent> events(1);
    if (bytes.size() < kRecordBytes) return events;
    const qint64 count = std::max<qint32>(0, field(0, 0));
    const qint64 whole = bytes.size() / kRecordBytes - 1;
    const qint64 n = std::min(count, whole);
    events.resize(n + 1);
    events[0].Message = qint32(n);
    for (qsizetype r = 1; r <= n; ++r)
        events[r] = MacroEvent{field(r, 0), field(r, 1), field(r, 2), field(r, 3), field(r, 4)};
    return events;
}

QByteArray MacroBytes(const QVector<MacroEvent>& events) {
    QByteArray out(events.size() * kRecordBytes, '\0');
    char* p = out.data();
    for (const MacroEvent& e : events) {
        for (qint32 v : {e.Message, e.ParamL, e.ParamH, e.DelayMs, e.Hwnd}) {
            qToLittleEndian<qint32>(v, p);
            p += 4;
        }
    }
    return out;
}

int LoadMacro(Context& ctx) {
    ConnectionState& c = ctx.connection;
    QFile file(ctx.paths.programDir() + QLatin1Char('/') + QLatin1String(kMacroFile));
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) {
        // Never more than the count asks for, however large the file.
        const QByteArray head = file.read(kRecordBytes);
        if (head.size() == kRecordBytes) {
            const qint64 count = std::max<qint32>(0, qFromLittleEndian<qint32>(head.constData()));
            const qint64 want = std::min<qint64>(count, file.size() / kRecordBytes) * kRecordBytes;
            bytes = head + file.read(want);
        }
    }
    c.MacroEvents = ParseMacro(bytes);
    return c.MacroEvents[0].Message;
}

qint64 RoundHalfEven(double value) {
    return qint64(std::nearbyint(value)); // the default rounding mode is to nearest, ties to even
}

void ClearKeyStates(Context& ctx) {
    if (ctx.ports.input) ctx.ports.input->clearKeyStates();
}

void PlayMacro(Context& ctx) {
    ConnectionState& c = ctx.connection;
    InputPlayer* input = ctx.ports.input;
    if (!input || !input->available()) return;
    c.MacroIndex = 1;
    const QSize screen = input->screenPixels();
    c.ScreenPixelsX = screen.width();
    c.ScreenPixelsY = screen.height();
    if (c.ScreenPixelsX <= 0 || c.ScreenPixelsY <= 0) return;
    const qint64 fx = RoundHalfEven(65535.0 / c.ScreenPixelsX);
    const qint64 fy = RoundHalfEven(65535.0 / c.ScreenPixelsY);
    // An Esc pressed before this playback (to cancel something else) must not stop it.
    ClearKeyStates(ctx);
    const qint32 n = std::min<qint32>(c.MacroEvents.value(0).Message, qint32(c.MacroEvents.size()) - 1);
    while (c.MacroIndex <= n) {
        if (input->escapePressed()) {
            ClearKeyStates(ctx);
            input->finish();
            return;
        }
        const MacroEvent e = c.MacroEvents[c.MacroIndex];
        switch (e.Message) {
        case 256:
        case 260:
            input->key(e.ParamL & 0xFF, true);
            break;
        case 257:
        case 261:
            input->key(e.ParamL & 0xFF, false);
            break;
        case 512:
            input->moveAbsolute(qint64(e.ParamL) * fx, qint64(e.ParamH) * fy, fx, fy);
            break;
        case 513:
            input->button(2);
            break;
        case 514:
            input->button(4);
            break;
        case 516:
            input->button(8);
            break;
        case 517:
            input->button(16);
            break;
        case 519:
            input->button(32);
            break;
        case 520:
            input->button(64);
            break;
        default:
            break;
        }
        if (e.DelayMs > 0) {
            // On the 64-bit monotonic count, so a long run never wraps; no events meanwhile.
            Clock& clock = ctx.clock();
            const qint64 until = clock.monotonicMs() + e.DelayMs;
            for (qint64 now = clock.monotonicMs(); now < until; now = clock.monotonicMs())
                clock.sleepMs(until - now);
        }
        ++c.MacroIndex;
        ctx.pump().processEvents();
    }
    input->finish();
}

void StartMacroRecord(Context& ctx, std::function<void()> showWindows) {
    (void)ctx;
    if (showWindows) showWindows();
}

void StopMacroRecord(Context& ctx) {
    (void)ctx;
}

} // namespace SysHook
