/*
 * Fills the default dial-up dialog from the stored settings and writes the user's set back on OK.
 * The checks and the protection of the password come before the first write, so a refusal leaves
 * the stored set as it was. The status written last decides whether RAS::DialConnection uses this
 * set instead of the entry's own values.
 */
#include "connection/DefaultDial.h"

#include "Context.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "connection/ConnectionTab.h"
#include "connection/RAS.h"
#include "platform/Dialogs.h"

namespace {

namespace D = Catalogue::DUN;

QString dun(const Context& ctx, const char* key) {
    return ReadSetting(ctx, QLatin1String(kAppName), QLatin1String(D::Section), QLatin1String(key),
                       SettingDefault(QString()));
}

void writeDun(Context& ctx, const char* key, const QString& value) {
    WriteSetting(ctx, QLatin1String(kAppName), QLatin1String(D::Section), QLatin1String(key), value);
}

// Returns false in every case, so that a failed check can show its message and keep the dialog
// open in one statement.
bool refuse(Context& ctx, const char* text) {
    Dialogs::Message m;
    m.text = QString::fromLatin1(text);
    m.systemModal = true;
    ctx.dialogs().message(m);
    return false;
}

} // namespace

namespace DefaultDial {

void Form_Load(Context& ctx, DefaultDialForm& form) {
    form.txtUsername = dun(ctx, D::DefaultUser);
    form.txtPassword = RAS::ReadDunPassword(ctx, QLatin1String(D::DefaultPassword));
    form.txtPhone = dun(ctx, D::DefaultPhone);
    // Only a stored 1 ticks the box; other numbers leave it clear.
    form.AlwaysUse = ReadSettingInteger(ctx, QLatin1String(kAppName), QLatin1String(D::Section),
                                        QLatin1String(D::DefaultStatus), D::DefaultStatusDefault) == 1;
}

bool cmdOK_Click(Context& ctx, DefaultDialForm& form) {
    if (form.txtUsername.isEmpty()) return refuse(ctx, "Missing User Name....");
    if (form.txtPassword.isEmpty()) return refuse(ctx, "Missing Password....");
    if (form.txtPhone.isEmpty()) return refuse(ctx, "Missing Phone Number....");
    // A password that cannot be protected is not stored in clear, and then nothing is stored.
    const std::optional<QString> password = ConnectionTab::ProtectDunPassword(ctx, form.txtPassword);
    // Tests whether there is a result at all, not whether its text is empty.
    if (!password) return refuse(ctx, "Password Could Not Be Stored....");
    writeDun(ctx, D::DefaultUser, form.txtUsername);
    writeDun(ctx, D::DefaultPassword, *password);
    writeDun(ctx, D::DefaultPhone, form.txtPhone);
    writeDun(ctx, D::DefaultStatus, form.AlwaysUse ? QStringLiteral("1") : QStringLiteral("0"));
    return true;
}

} // namespace DefaultDial
