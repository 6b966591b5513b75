#pragma once

#include <QString>

struct Context;
class SystemFacts;

// The program's own set-up as the report shows it.
struct ReportSettings {
    QString timeZoneName;
    QString lastUser;     // Options/LastUser
    QString autoDialType; // Options/AutoDialType, as stored
    QString conName;      // DUN/ConName
    QString thousandsSep;
};

namespace SystemReport {
// The whole report, lines ending in CR LF.
QString build(const SystemFacts& facts, const ReportSettings& settings);
// "###,###,###,##0": digits grouped by three with the separator, no leading blank.
QString groupDigits(qint64 value, const QString& separator);
// Bytes as whole kilobytes of 1000, rounded half away from zero.
qint64 kilobytes(qint64 bytes);
} // namespace SystemReport

// View > System Information: the report over the grid, replacing what the box showed.
void SystemInfo(Context& ctx);
void MnuSubSystemInfo_Click(Context& ctx);
