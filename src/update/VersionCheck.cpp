#include "update/VersionCheck.h"

#include "Context.h"
#include "MainWindowPort.h"
#include "ProgramInfo.h"
#include "SiteHosts.h"
#include "Sounds.h"
#include "platform/NetworkSession.h"
#include "platform/StatusLine.h"
#include "update/UpdateFolder.h"

namespace Update {

namespace {

void report(Context& ctx, const QString& text) {
    ctx.MsgLab().setText(text);
    // Played whether sound effects are on or not.
    SoundEffects(ctx, QStringLiteral("General"), 1);
}

qint64 readWaitMs(const Context& ctx) {
    return ctx.ports.network ? ctx.network().limits().transferTimeoutMs : 20'000;
}

// The number a text starts with, read as far as it goes on: "0.09" 0.09, "3abc" 3, "x" 0.
double leadingNumber(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    QString number;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) number += text[i++];
    bool point = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isDigit() && c.unicode() < 128) {
            number += c;
        } else if (c == u'.' && !point) {
            point = true;
            number += c;
        } else {
            break;
        }
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok ? value : 0.0;
}

} // namespace

bool IsNewer(const QString& published, const QString& running) {
    if (published == running) return false;
    return !(leadingNumber(running.right(4)) > leadingNumber(published.right(4)));
}

void MnuTitleUpdateFile_Click(Context& ctx) {
    UpdateState& u = ctx.update;
    if (ctx.items.DLBusy || ctx.items.Updating || u.VersionCheckBusy) {
        ctx.MsgLab().setText(QStringLiteral("Busy, Download In Progress...."));
        return;
    }
    // The reads process events: a second check started meanwhile is refused above.
    u.VersionCheckBusy = true;
    struct Release {
        UpdateState& u;
        ~Release() { u.VersionCheckBusy = false; }
    } release{u};

    const qint64 waitMs = readWaitMs(ctx);
    const auto version = UpdateFolder::readFile(ctx, UpdateFolder::kVersionFile, waitMs, kSmallFileCap);
    ctx.main.NewVersion = version ? version->text : QString();
    const QString& published = ctx.main.NewVersion;
    if (published.isEmpty() || published.size() > 10) {
        report(ctx, QStringLiteral("Download Data Error!"));
        return;
    }
    if (!IsNewer(published, kProgramVersion)) {
        report(ctx, QStringLiteral("No Update is Required......"));
        return;
    }

    const auto description =
        UpdateFolder::readFile(ctx, UpdateFolder::kDescriptionFile, waitMs, kSmallFileCap);
    const auto signature =
        description
            ? UpdateFolder::readFile(ctx, UpdateFolder::kDescriptionFile + UpdateFolder::kSignatureSuffix,
                                     waitMs, kSmallFileCap)
            : std::nullopt;
    u.UpdateDataText = description ? description->text : QString();
    u.UpdateDataBytes = description ? description->bytes : QByteArray();
    const QStringList lines = UpdateFolder::lines(u.UpdateDataText);
    const bool usable =
        description && signature && UpdateFolder::verified(ctx, description->bytes, signature->bytes) &&
        UpdateFolder::onUpdateServer(lines.value(0), SiteHosts::address(ctx, SiteHost::UpdateServer)) &&
        UpdateFolder::descriptionComplete(lines, published, kProgramVersion);
    if (!usable) {
        report(ctx, QStringLiteral("Download Data Error!"));
        return;
    }
    ctx.mainWindow().showDownLoader();
}

} // namespace Update
