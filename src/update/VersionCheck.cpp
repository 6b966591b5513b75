#include "update/VersionCheck.h"

#include "Context.h"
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
    const auto version = UpdateFolder::readFile(ctx, UpdateFolder::kVersionFile, waitMs, kSmallFileCap);
    ctx.main.NewVersion = version ? version->text() : QString();
    const QString& published = ctx.main.NewVersion;
    if (published.isEmpty() || published.size() > 10) {
        report(ctx, QStringLiteral("Download Data Error!"));
        return;
    }
    // A line end after the version is not part of it; text that is not a version is no data.
    ctx.main.NewVersion = ReleaseBinding::trimmedVersion(published);
    if (!ReleaseBinding::versionFields(published)) {
        report(ctx, QStringLiteral("Download Data Error!"));
        return;
    }
    if (!IsNewer(published, kProgramVersion)) {
        report(ctx, QStringLiteral("No Update is Required......"));
        return;
    }

    // The published version counts only when its signature binds it to that version.
    const auto versionSignature = UpdateFolder::readFile(
        ctx, UpdateFolder::kVersionFile + UpdateFolder::kSignatureSuffix, waitMs, kSmallFileCap);
    if (!UpdateFolder::passes(ctx, UpdateFolder::kVersionFile, version->bytes,
                              versionSignature ? std::optional(versionSignature->bytes) : std::nullopt,
                              ReleaseBinding::kVersionFile, published)) {
        report(ctx, QStringLiteral("Download Data Error!"));
        return;
    }

    const auto description =
        UpdateFolder::readFile(ctx, UpdateFolder::kDescriptionFile, waitMs, kSmallFileCap);
    const auto signature =
        description
            ? UpdateFolder::readFile(ctx, UpdateFolder::kDescriptionFile + UpdateFolder::kSignatureSuffix,
                                     waitMs, kSmallFileCap)
            : std::nullopt;
    u.UpdateDataText = description ? description->text() : QString();
    u.UpdateDataBytes = description ? description->bytes : QByteArray();
    if (!description) {
        report(ctx, QStringLiteral("Download Data Error!"));
        return;
    }
    if (!UpdateFolder::passes(ctx, UpdateFolder::kDescriptionFile, description->bytes,
                              signature ? std::optional(signature->bytes) : std::nullopt,
                              ReleaseBinding::kDescriptionFile, published)) {
        report(ctx, QStringLiteral("Download Data Error!"));
        return;
    }
    const QStringList lines = UpdateFolder::lines(u.UpdateDataText);
    const bool usable =
        UpdateFolder::onUpdateServer(lines.value(0), SiteHosts::address(ctx, SiteHost::UpdateServer)) &&
        UpdateFolder::descriptionComplete(lines, published, kProgramVersion);
    if (!usable) {
        report(ctx, QStringLiteral("Download Data Error!"));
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
