#include "update/VersionCheck.h"

#include "Context.h"
#include "ErrorNote.h"
#include "MainWindowPort.h"
#include "ProgramInfo.h"
#include "Sounds.h"
#include "platform/NetworkSession.h"
#include "platform/ReleaseBinding.h"
#include "platform/StatusLine.h"
#include "site/PageChannel.h"
#include "site/SiteHosts.h"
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

} // namespace

bool IsNewer(const QString& published, const QString& running) {
    return ReleaseBinding::isNewer(published, running);
}

void MnuTitleUpdateFile_Click(Context& ctx) {
    UpdateState& u = ctx.update;
    if (PageChannel::refuseAsBusy(ctx, PageChannel::busy(ctx) || u.VersionCheckBusy)) return;
    // The reads process events: a second check started meanwhile is refused above.
    u.VersionCheckBusy = true;
    struct Release {
        UpdateState& u;
        ~Release() { u.VersionCheckBusy = false; }
    } release{u};

    const qint64 waitMs = readWaitMs(ctx);
    // Why the first read that failed brought nothing, for the log when the check fails.
    QString failure;
    auto read = [&](const QString& name) {
        return UpdateFolder::readFile(ctx, name, waitMs, kSmallFileCap,
                                      failure.isEmpty() ? &failure : nullptr);
    };
    auto dataError = [&] {
        report(ctx, QStringLiteral("Download Data Error!"));
        if (!failure.isEmpty())
            General::LogFailure(ctx, QStringLiteral(" - Version Check Failed - ") + failure);
    };
    const auto version = read(UpdateFolder::kVersionFile);
    ctx.main.NewVersion = version ? version->text() : QString();
    const QString& published = ctx.main.NewVersion;
    if (published.isEmpty() || published.size() > 10) {
        dataError();
        return;
    }
    // A line end after the version is not part of it; text that is not a version is no data.
    ctx.main.NewVersion = ReleaseBinding::trimmedVersion(published);
    if (!ReleaseBinding::versionFields(published)) {
        dataError();
        return;
    }
    if (!IsNewer(published, kProgramVersion)) {
        report(ctx, QStringLiteral("No Update is Required......"));
        return;
    }

    // The published version counts only when its signature binds it to that version.
    const auto versionSignature = read(UpdateFolder::kVersionFile + UpdateFolder::kSignatureSuffix);
    if (!UpdateFolder::passes(ctx, UpdateFolder::kVersionFile, version->bytes,
                              versionSignature ? std::optional(versionSignature->bytes) : std::nullopt,
                              ReleaseBinding::kVersionFile, published)) {
        dataError();
        return;
    }

    const auto description = read(UpdateFolder::kDescriptionFile);
    const auto signature =
        description ? read(UpdateFolder::kDescriptionFile + UpdateFolder::kSignatureSuffix) : std::nullopt;
    u.UpdateDataText = description ? description->text() : QString();
    u.UpdateDataBytes = description ? description->bytes : QByteArray();
    if (!description) {
        dataError();
        return;
    }
    if (!UpdateFolder::passes(ctx, UpdateFolder::kDescriptionFile, description->bytes,
                              signature ? std::optional(signature->bytes) : std::nullopt,
                              ReleaseBinding::kDescriptionFile, published)) {
        dataError();
        return;
    }
    const QStringList lines = UpdateFolder::lines(u.UpdateDataText);
    const bool usable =
        UpdateFolder::onUpdateServer(lines.value(0), SiteHosts::address(ctx, SiteHost::UpdateServer)) &&
        UpdateFolder::descriptionComplete(lines, published, kProgramVersion);
    if (!usable) {
        dataError();
        return;
    }
    // A patch without the program leaves the installed version as it was: it would be offered
    // again at every check.
    if (published.left(3) == kProgramVersion.left(3) && !UpdateFolder::carriesProgram(lines)) {
        UpdateFolder::refuse(ctx, ReleaseBinding::refusedText(UpdateFolder::kDescriptionFile,
                                                              UpdateFolder::noProgramRefusal()));
        report(ctx, QStringLiteral("Download Data Error!"));
        return;
    }
    ctx.mainWindow().showDownLoader();
}

} // namespace Update
