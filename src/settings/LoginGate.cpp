/*
 * Decides who may start the program: the handlers work on a LoginState and on CurrentUser, and
 * Closed tells the window that the gate is done. Picking a user who needs no password arms Timer1,
 * whose tick closes the gate, while a user with a login password has to pass the check in
 * LoginCmd_Click. The last-user key is written only where no password is asked or the typed one
 * matched.
 */
#include "settings/LoginGate.h"

#include "Context.h"
#include "ProgramInfo.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "Sounds.h"
#include "platform/Dialogs.h"
#include "site/StoredPasswords.h"

#include <algorithm>

namespace {

const QString kApp = QLatin1String(kAppName);

// The key is the user ID itself; without a stored value DefaultAtUsers decides.
bool asksPassword(const Context& ctx, const QString& id) {
    return ReadSetting(ctx, kApp, QLatin1String(Catalogue::LogIn::Section), id,
                       Catalogue::LogIn::DefaultAtUsers) == QLatin1String(Catalogue::LogIn::Asked);
}

void remember(Context& ctx) {
    WriteSetting(ctx, kApp, QLatin1String(Catalogue::Options::Section),
                 QLatin1String(Catalogue::Options::LastUser), ctx.settings.CurrentUser);
}

} // namespace

namespace Login {

QString Caption() {
    return kProgramTitle + QStringLiteral(" Login");
}

void Form_Load(Context& ctx, LoginState& st) {
    st.UserListbox.clear();
    if (const auto rows = ListSection(ctx, kApp, QLatin1String(Catalogue::Users::Section)))
        for (const auto& row : *rows)
            st.UserListbox << row.first;
    // A stable sort keeps IDs that differ only in case in the store's order. It must come before
    // indexOf, because UserListIndex is a position in the sorted list.
    std::stable_sort(st.UserListbox.begin(), st.UserListbox.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    st.UserListIndex = -1;
    const int at = int(st.UserListbox.indexOf(ctx.settings.CurrentUser));
    if (at >= 0) {
        st.UserListIndex = at;
        UserListbox_Click(ctx, st);
    }
}

void Form_Activate(Context& ctx, LoginState&, quintptr hwnd) {
    General::SetOnTop(ctx, WindowHandle(hwnd), -1);
}

void UserListbox_Click(Context& ctx, LoginState& st) {
    if (st.UserListIndex < 0 || st.UserListIndex >= st.UserListbox.size()) return;
    ctx.settings.CurrentUser = st.UserListbox.at(st.UserListIndex);
    if (asksPassword(ctx, ctx.settings.CurrentUser)) return;
    remember(ctx);
    // Form_Load reaches this line too, so the gate can be about to close before the user has
    // touched it.
    st.Timer1Enabled = true;
}

void LoginCmd_Click(Context& ctx, LoginState& st) {
    if (!asksPassword(ctx, ctx.settings.CurrentUser)) {
        st.Closed = true;
        return;
    }
    // Nothing stored, or a value that cannot be read, never lets anyone in.
    if (General::UserPassMatches(ctx, ctx.settings.CurrentUser, st.UsersPassBox)) {
        remember(ctx);
        st.Closed = true;
        return;
    }
    Dialogs::Message m;
    m.text = QStringLiteral("Invalid Password!");
    m.title = QStringLiteral("Invalid Password");
    m.icon = Dialogs::Icon::Warning;
    m.systemModal = true;
    // Closed stays false, so the gate remains open for another try.
    ctx.dialogs().message(m);
}

void ExitCmd_Click(Context& ctx, LoginState& st) {
    st.Closed = true;
    ctx.main.ProgramEnded = true;
}

void Timer1_Timer(Context&, LoginState& st) {
    st.Timer1Enabled = false;
    st.Closed = true;
}

} // namespace Login
