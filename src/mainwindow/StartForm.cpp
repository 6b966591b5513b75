#include "mainwindow/StartForm.h"

#include "Context.h"
#include "ProgramInfo.h"
#include "platform/Dialogs.h"
#include "platform/SingleInstance.h"
#include "settings/Settings.h"

namespace Splash {

QString AlreadyRunningText() {
    return kProgramTitle + QStringLiteral(" is Already Running.....!");
}

void ShowAlreadyRunning(Context& ctx) {
    Dialogs::Message m;
    m.text = AlreadyRunningText();
    m.title = kProgramTitle;
    m.buttons = Dialogs::Buttons::Ok;
    ctx.dialogs().message(m);
}

bool EnsureSingleInstance(Context& ctx, SingleInstance& instance) {
    if (instance.acquire()) return true;
    ShowAlreadyRunning(ctx);
    return false;
}

bool CheckFirstStart(Context& ctx) {
    const std::optional<QString> record = ctx.store().value(
        QLatin1String(kAppName), QLatin1String(kFirstStartSection), QLatin1String(kFirstStartKey));
    if (record) return ctx.main.NewInstallPending;
    ctx.main.NewInstallPending = true;
    // When it cannot be written the next start is a first start again.
    WriteSetting(ctx, QLatin1String(kAppName), QLatin1String(kFirstStartSection),
                 QLatin1String(kFirstStartKey), QStringLiteral("1"));
    return true;
}

QString VersionLabelText() {
    return QStringLiteral("Version ") + kProgramVersion;
}

} // namespace Splash
