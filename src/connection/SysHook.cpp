/*
 * Turns the macro file into a list of input events, replays that list through the input player and
 * fills it anew from the input recorder. Loading, playing and recording share MacroEvents in
 * ConnectionState: record 0 holds the count in Message and the events start at 1, so a load or a
 * recording has to come before a playback. A recording runs from StartMacroRecord through
 * JournalRecordProc, called once per captured event, to StopMacroRecord, which writes the file.
 * MacroIndex is the position while playing and the count so far while recording.
 */
#include "connection/SysHook.h"

#include "Context.h"
#include "OperationLog.h"
#include "platform/Clock.h"
#include "platform/EventPump.h"
#include "platform/InputPlayer.h"
#include "platform/InputRecorder.h"
#include "platform/WholeFile.h"

#include <QFile>
#include <QtEndian>
#include <cmath>
#include <utility>

namespace SysHook {

QVector<MacroEvent> ParseMacro(const QByteArray& bytes) {
    // A record is five little-endian 32-bit integers, so field(2, 3) reads at byte 2 * 20 + 3 * 4
    // = 52. It checks no bounds itself; the size test and n below keep it inside the buffer.
    auto field = [&bytes](qsizetype record, int index) {
        return qFromLittleEndian<qint32>(bytes.constData() + record * kRecordBytes + index * 4);
    };
    QVector<MacroEvent> events(1);
    if (bytes.size() < kRecordBytes) return events;
    const qint64 count = std::max<qint32>(0, field(0, 0));
    // Record 0 is taken off: 70 bytes hold 3 whole records, hence 2 events, and the 10 bytes left
    // over are ignored.
    const qint64 whole = bytes.size() / kRecordBytes - 1;
    const qint64 n = std::min(count, whole);
    events.resize(n + 1);
    // Record 0 as read; its count no more than the records there are.
    events[0] = MacroEvent{qint32(n), field(0, 1), field(0, 2), field(0, 3), field(0, 4)};
    for (qsizetype r = 1; r <= n; ++r)
        events[r] = MacroEvent{field(r, 0), field(r, 1), field(r, 2), field(r, 3), field(r, 4)};
    return events;
}

QByteArray MacroBytes(const QVector<MacroEvent>& events) {
    QByteArray out(events.size() * kRecordBytes, '\0');
    char* p = out.data();
    for (const MacroEvent& e : events) {
        // This order is the file layout and has to match the field indexes in ParseMacro.
        for (qint32 v : {e.Message, e.ParamL, e.ParamH, e.DelayMs, e.Hwnd}) {
            qToLittleEndian<qint32>(v, p);
            p += 4;
        }
    }
    return out;
}

// A missing file or one without a full first record leaves bytes empty, which ParseMacro turns
// into a lone record 0, so indexing element 0 at the end is valid in each case.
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
    // On a screen 1920 wide 65535 / 1920 is 34.13, so fx is 34 and a recorded x of 100 is sent as
    // 3400.
    const qint64 fx = RoundHalfEven(65535.0 / c.ScreenPixelsX);
    const qint64 fy = RoundHalfEven(65535.0 / c.ScreenPixelsY);
    // An Esc pressed before this playback (to cancel something else) must not stop it.
    ClearKeyStates(ctx);
    // The smaller of the stored count and the records present; an empty list makes the second -1
    // and the loop does not run.
    const qint32 n = std::min<qint32>(c.MacroEvents.value(0).Message, qint32(c.MacroEvents.size()) - 1);
    while (c.MacroIndex <= n) {
        if (input->escapePressed()) {
            ClearKeyStates(ctx);
            input->finish();
            return;
        }
        const MacroEvent e = c.MacroEvents[c.MacroIndex];
        // A message without a case sends no input, but its pause is still waited out.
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
            // The clock is read again after each sleep, so waking early leads to a further sleep
            // for the rest.
            for (qint64 now = clock.monotonicMs(); now < until; now = clock.monotonicMs())
                clock.sleepMs(until - now);
        }
        ++c.MacroIndex;
        ctx.pump().processEvents();
    }
    input->finish();
}

namespace {

// The player's clearing also starts its Esc watch, which has no business running while the
// user's own keys are recorded.
void forgetKeys(Context& ctx) {
    ClearKeyStates(ctx);
    if (ctx.ports.input) ctx.ports.input->finish();
}

bool isEndingKey(const RecordedInput& e) {
    const int vk = e.paramL & 0xFF;
    // A key-down that arrives as 260 does not end the recording, even with one of these key codes.
    return e.message == 256 && (vk == 27 || vk == 91 || vk == 92);
}

} // namespace

void StartMacroRecord(Context& ctx, std::function<void()> showWindows) {
    ConnectionState& c = ctx.connection;
    if (c.MacroRecording) return;
    InputRecorder* recorder = ctx.ports.recorder;
    const QSize screen = recorder ? recorder->screenPixels() : QSize();
    c.ScreenPixelsX = screen.width();
    c.ScreenPixelsY = screen.height();
    forgetKeys(ctx);
    c.MacroIndex = 0;
    // The recorder may deliver its first events while it starts.
    QVector<MacroEvent> kept = std::exchange(c.MacroEvents, QVector<MacroEvent>(1));
    c.LastEventTime = 0;
    c.MacroShowWindows = std::move(showWindows);
    // Has to be set before start(), since JournalRecordProc drops events while it is false.
    c.MacroRecording = true;
    QString why;
    const bool started =
        recorder && recorder->start([&ctx](const RecordedInput& e) { JournalRecordProc(ctx, e); }, &why);
    if (started) return;
    c.MacroRecording = false;
    c.MacroEvents = std::move(kept);
    if (!recorder) why = QStringLiteral("no input recorder");
    OpLog::Write(ctx, QStringLiteral(" - Macro Recording Could Not Start: ") + why);
    // Taken out of the state before it runs, so it is called once and may itself begin a new
    // recording.
    const std::function<void()> show = std::exchange(c.MacroShowWindows, {});
    if (show) show();
}

void JournalRecordProc(Context& ctx, const RecordedInput& e) {
    ConnectionState& c = ctx.connection;
    if (!c.MacroRecording) return;
    if (isEndingKey(e)) {
        c.MacroEvents[0].Message = c.MacroIndex;
        StopMacroRecord(ctx);
        const std::function<void()> show = std::exchange(c.MacroShowWindows, {});
        if (show) show();
        return;
    }
    ++c.MacroIndex;
    // The pause after an event is known when the next one arrives: stamps 1000 and 1250 give the
    // first event a delay of 250, and the last event keeps 0.
    c.MacroEvents.append(MacroEvent{e.message, e.paramL, e.paramH, 0, e.window});
    // The server's 32-bit millisecond stamps wrap after 49 days; the difference does not care.
    if (c.MacroIndex > 1) c.MacroEvents[c.MacroIndex - 1].DelayMs = qint32(e.timeMs - c.LastEventTime);
    c.LastEventTime = e.timeMs;
}

void StopMacroRecord(Context& ctx) {
    ConnectionState& c = ctx.connection;
    if (!c.MacroRecording) return;
    // Cleared before the recorder stops, so an event delivered during the stop is dropped.
    c.MacroRecording = false;
    if (ctx.ports.recorder) ctx.ports.recorder->stop();
    c.MacroEvents[0] = MacroEvent{c.MacroIndex, 0, 0, 0, 0};
    // The file holds every key typed, a dialler's password among them: the owner's alone, and
    // nothing of it goes to the log.
    const QString path = ctx.paths.programDir() + QLatin1Char('/') + QLatin1String(kMacroFile);
    QString error;
    if (!WholeFile::write(path, MacroBytes(c.MacroEvents), &error, WholeFile::Private))
        OpLog::Write(ctx, QStringLiteral(" - Connect Macro Could Not Be Saved: ") +
                              WholeFile::failureReason(path, error));
    forgetKeys(ctx);
}

} // namespace SysHook
