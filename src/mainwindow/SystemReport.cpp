/*
 * Writes a plain-text report about the computer and the program's own set-up, and shows it through
 * the main window. SystemInfo gathers the stored settings into a ReportSettings and hands them
 * with the system facts to build, which passes one growing string through the section writers in a
 * fixed order. A section normally opens with heading and closes with rule, but one whose facts
 * can't be had is cut to an error line or left out. Apart from that string the writers share no
 * state, so the order of the calls in build is the order on the page.
 */
#include "mainwindow/SystemReport.h"

#include "Context.h"
#include "MainWindowPort.h"
#include "ProgramInfo.h"
#include "Settings.h"
#include "platform/StatusLine.h"
#include "platform/SystemFacts.h"

namespace {

const QString kEnd = QStringLiteral("\r\n");
const QString kRule = QString(45, u'_');

// A number as the old report wrote it: a blank (or the minus sign) and its digits.
QString num(qint64 n) {
    // The blank stands where a minus sign would, so callers that want one gap end their label at
    // the colon: "Window Version:" with 10 and 0 gives "Window Version: 10.0", while "Build: "
    // gets two blanks.
    return n < 0 ? QString::number(n) : u' ' + QString::number(n);
}

void heading(QString& out, const QString& text) {
    out += text + kEnd + kEnd;
}
void rule(QString& out) {
    out += kRule + kEnd + kEnd;
}

// Takes a length, not the text, so the report can show only how long a user ID or password is: 8
// gives eight stars, and 0 or less gives "Missing".
QString stars(int length) {
    return length > 0 ? QString(length, u'*') : QStringLiteral("Missing");
}

void Get_OS(QString& out, const SystemFacts& facts) {
    const std::optional<OsFacts> os = facts.os();
    // Without the facts a single error line stands in for the section, with neither heading nor
    // rule.
    if (!os) {
        out += QStringLiteral("Error Getting Version Information") + kEnd;
        return;
    }
    heading(out, QStringLiteral("<OPERATING SYSTEM>"));
    out += QStringLiteral("Operating System: ") + os->name + kEnd;
    out += QStringLiteral("Window Version:") + num(os->major) + u'.' + QString::number(os->minor) + kEnd;
    out += QStringLiteral("Build: ") + num(os->build) + kEnd;
    rule(out);
}

// There is no Internet Explorer here: the section is left out, as when its key is missing.
void Get_IE_Ver(QString& out) {
    (void)out;
}

void Get_ScreenRes(QString& out, const SystemFacts& facts) {
    const QSize s = facts.screen();
    heading(out, QStringLiteral("<SCREEN RESOLUTION>"));
    out += QStringLiteral("Horizontal = ") + num(s.width()) + kEnd;
    out += QStringLiteral("Vertical = ") + num(s.height()) + kEnd;
    rule(out);
}

void Get_Mem(QString& out, const SystemFacts& facts, const QString& sep) {
    const std::optional<MemoryFacts> m = facts.memory();
    // Unlike the operating system section, this one drops out without a word when its facts are
    // missing.
    if (!m) return;
    heading(out, QStringLiteral("<SYSTEM MEMORY>"));
    out += QStringLiteral("Memory In Use: ") + num(m->loadPercent) + u'%' + kEnd;
    out += QStringLiteral("Physical: ") + SystemReport::groupDigits(m->totalBytes, sep) +
           QStringLiteral(" Bytes") + kEnd;
    out += QStringLiteral("Available: ") + SystemReport::groupDigits(m->availableBytes, sep) +
           QStringLiteral(" Bytes") + kEnd;
    rule(out);
}

// Finishes the line that Get_Drives began with the drive's root, so the first figure has no indent
// and the next two are set in by tabs. Unknown space is shown as 0 KB in all three.
void Get_DriveSpace(QString& out, const DriveFacts& d, const QString& sep) {
    const qint64 total = d.spaceKnown ? d.totalBytes : 0;
    const qint64 free = d.spaceKnown ? d.freeBytes : 0;
    auto kb = [&sep](qint64 bytes) { return SystemReport::groupDigits(SystemReport::kilobytes(bytes), sep); };
    out += QStringLiteral("Total: ") + kb(total) + QStringLiteral(" KB") + kEnd;
    out += QStringLiteral("\t\tFree: ") + kb(free) + QStringLiteral(" KB") + kEnd;
    // The difference is taken in bytes and then rounded, so the three figures need not add up: a
    // total of 2400 and 1500 free show as 2 and 2 KB, with 1 KB used.
    out += QStringLiteral("\t\tUsed: ") + kb(total - free) + QStringLiteral(" KB") + kEnd;
}

void Get_Drives(QString& out, const SystemFacts& facts, const QString& sep) {
    heading(out, QStringLiteral("<Drives>"));
    for (const DriveFacts& d : facts.drives()) {
        // There is no default, so a drive of a kind not named here would add no line; the heading
        // and the rule are written even for an empty list.
        switch (d.kind) {
        case DriveFacts::Kind::Removable:
            out += d.root + QStringLiteral(" Removable") + kEnd;
            break;
        case DriveFacts::Kind::Fixed:
            out += d.root + QStringLiteral(" Drive Fixed   -    ");
            Get_DriveSpace(out, d, sep);
            break;
        case DriveFacts::Kind::CdRom:
            out += d.root + QStringLiteral(" CD-ROM") + kEnd;
            break;
        }
    }
    rule(out);
}

void Get_User_Settings(QString& out, const SystemFacts& facts, const ReportSettings& s) {
    heading(out, QStringLiteral("****** ") + kProgramTitle.toUpper() + QStringLiteral(" INFORMATION ******"));
    out += QStringLiteral("Version: ") + kProgramVersion + kEnd;
    out += QStringLiteral("Time Zone: ") + s.timeZoneName + kEnd;
    out += QStringLiteral("Current User: ") + s.lastUser + kEnd;
    // Any other value writes nothing, not even the line end, as it always did.
    if (s.autoDialType == QLatin1String("0"))
        out += QStringLiteral("Connection Type: Internet Explorer") + kEnd;
    else if (s.autoDialType == QLatin1String("1"))
        out += QStringLiteral("Connection Type: Dial-Up, Selected: ") +
               (s.conName.isEmpty() ? QStringLiteral("None Selected") : s.conName) + kEnd;
    else if (s.autoDialType == QLatin1String("2"))
        out += QStringLiteral("Connection Type: DSL or Cable") + kEnd;
    else if (s.autoDialType == QLatin1String("3"))
        out += QStringLiteral("Connection Type: Macro") + kEnd;
    heading(out, QStringLiteral("Available Dial-Up Connections:"));
    // When the entries can't be read, the heading above stays with nothing under it. A list that
    // was read but is empty looks the same.
    if (const auto entries = facts.dialUpEntries()) {
        for (const DialUpEntryFacts& e : *entries) {
            out += e.name + kEnd;
            out += QStringLiteral("User ID:") + stars(e.userLength) + kEnd;
            out += QStringLiteral("Password:") + stars(e.passwordLength) + kEnd;
            out += kEnd;
        }
    }
    rule(out);
}

} // namespace

namespace SystemReport {

QString groupDigits(qint64 value, const QString& separator) {
    const bool negative = value < 0;
    // The sign is taken off the text instead of negating the value, because the lowest qint64 has
    // no positive counterpart.
    const QString digits = QString::number(value).remove(u'-');
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A separator goes in front of a digit when the digits from it to the end make whole
        // groups of three: 1234567 has seven, so it falls at i = 1 and i = 4, giving 1,234,567
        // with a comma. The test for i > 0 keeps 123456 from starting with one.
        if (i > 0 && (n - i) % 3 == 0) out += separator;
        out += digits.at(i);
    }
    return negative ? u'-' + out : out;
}

qint64 kilobytes(qint64 bytes) {
    // Integer division cuts towards zero, so a negative count is rounded as its positive and
    // negated again: 1499 gives 1, 1500 gives 2 and -1500 gives -2.
    return bytes >= 0 ? (bytes + 500) / 1000 : -((-bytes + 500) / 1000);
}

QString build(const SystemFacts& facts, const ReportSettings& settings) {
    QString out;
    heading(out, QStringLiteral("****** COMPUTER SYSTEM INFORMATION ******"));
    Get_OS(out, facts);
    Get_IE_Ver(out);
    Get_ScreenRes(out, facts);
    Get_Mem(out, facts, settings.thousandsSep);
    Get_Drives(out, facts, settings.thousandsSep);
    Get_User_Settings(out, facts, settings);
    return out;
}

} // namespace SystemReport

void SystemInfo(Context& ctx) {
    ctx.MsgLab().setText(QStringLiteral("PRESS ESCAPE, SPACE OR RETURN TO EXIT"));
    const QString app = QString::fromLatin1(kAppName);
    ReportSettings s;
    s.timeZoneName = ctx.items.TimeZoneName;
    s.lastUser = ReadSetting(ctx, app, QStringLiteral("Options"), QStringLiteral("LastUser"), "");
    s.autoDialType = ReadSetting(ctx, app, QStringLiteral("Options"), QStringLiteral("AutoDialType"), 0);
    s.conName = ReadSetting(ctx, app, QStringLiteral("DUN"), QStringLiteral("ConName"), "");
    s.thousandsSep = ctx.items.ThousandsSep;
    // The port is tested before ctx.systemFacts() is used; without it no report is shown, though
    // the label's text has already been changed.
    if (!ctx.ports.systemFacts) return;
    ctx.mainWindow().showOpLog(SystemReport::build(ctx.systemFacts(), s));
}

void MnuSubSystemInfo_Click(Context& ctx) {
    SystemInfo(ctx);
}
