/*
 * Drives the settings dialog: Form_Load fills a SetupState from the store, and the option handlers
 * write a change at once and update the running program's copies, so Cancel_Click takes nothing
 * back and does the same as OK_Click. Form_Load raises these handlers for the stored choices it
 * applies, which also brings the menu tick, the sound picture and the toolbar tips into line.
 * Changes that code makes to the user selection and the login tick go through helpers whose flag
 * makes the handler ignore them. Form_Unload has to follow Form_Load, since it enables the main
 * window again.
 */
#include "settings/SetupForm.h"

#include "Context.h"
#include "IEEvents.h"
#include "MainWindowPort.h"
#include "ProgramInfo.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "Sounds.h"
#include "Waits.h"
#include "items/BidStatus.h"
#include "items/Categories.h"
#include "items/GeneralTime.h"
#include "items/ItemGrid.h"
#include "platform/BrowserPort.h"
#include "platform/Dialogs.h"
#include "settings/CountrySites.h"
#include "site/SiteSession.h"
#include "site/StoredPasswords.h"

#include <algorithm>
#include <cmath>

namespace {

namespace O = Catalogue::Options;
namespace L = Catalogue::Locale;

const QString kApp = QLatin1String(kAppName);

QString read(const Context& ctx, const char* section, const QString& key, const SettingDefault& def) {
    return ReadSetting(ctx, kApp, QLatin1String(section), key, def);
}
QString readOption(const Context& ctx, const char* key, const SettingDefault& def) {
    return read(ctx, O::Section, QLatin1String(key), def);
}
void write(Context& ctx, const char* section, const QString& key, const QString& value) {
    WriteSetting(ctx, kApp, QLatin1String(section), key, value);
}
void writeOption(Context& ctx, const char* key, const QString& value) {
    write(ctx, O::Section, QLatin1String(key), value);
}
// A stored choice or tick as a whole number; nothing when it does not convert.
std::optional<qint64> readChoice(const Context& ctx, const char* section, const char* key, int def) {
    return ReadSettingInteger(ctx, kApp, QLatin1String(section), QLatin1String(key), def);
}

bool soundTicked(const Context& ctx) {
    return ReadOptionFlag(ctx, QLatin1String(O::Sound), O::SoundDefault);
}

QString loginFlag(const Context& ctx, const QString& id) {
    return read(ctx, Catalogue::LogIn::Section, id, Catalogue::LogIn::DefaultAtUsers);
}

// A message box as the users page shows its refusals: system-modal, OK, the program's title.
void refuse(Context& ctx, const QString& text, Dialogs::Icon icon = Dialogs::Icon::None,
            const QString& title = QString()) {
    Dialogs::Message m;
    m.text = text;
    m.title = title;
    m.icon = icon;
    m.systemModal = true;
    ctx.dialogs().message(m);
}

// The user list from the section's keys, sorted as the list sorts (letter case aside).
QStringList userKeys(const Context& ctx) {
    QStringList ids;
    if (const std::optional<SettingsList> rows =
            ListSection(ctx, kApp, QLatin1String(Catalogue::Users::Section)))
        for (const auto& row : *rows)
            ids << row.first;
    std::stable_sort(ids.begin(), ids.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return ids;
}

// Selection and tick changed by code: the control's Click is raised with its flag set, so the
// handler lets it pass. A change that alters nothing raises nothing.
void selectUserByCode(Context& ctx, SetupState& st, int index) {
    if (index == st.UserListIndex) return;
    // The handler clears this flag itself, so it covers exactly one Click and the user's next one
    // is handled normally.
    st.UserListBox_NoClickEvent = true;
    st.UserListIndex = index;
    Setup::UserListbox_Click(ctx, st);
}
void tickByCode(Context& ctx, SetupState& st, bool on) {
    if (on == st.ReqPassword) return;
    st.ReqPassword_NoClickEvent = true;
    st.ReqPassword = on;
    Setup::ReqPassword_Click(ctx, st);
}
void setConfirmByCode(Context& ctx, SetupState& st, const QString& text) {
    if (text == st.UsersConfirmBox) return;
    st.UsersConfirmBox = text;
    Setup::UsersConfirmBox_Change(ctx, st);
}

// One row colour: its key, its default and the member of SettingsState that holds the running
// copy.
struct ColorKey {
    const char* key;
    quint32 def;
    quint32 SettingsState::*copy;
};
// The position in this table is also the index into ColorSample and the one ColorSample_Click
// receives, so the order must not change on its own. The loops and range checks elsewhere use the
// number six directly.
const ColorKey kColors[6] = {
    {O::ColorBid, O::ColorBidDefault, &SettingsState::BidSetColor},
    {O::ColorIntel, O::ColorIntelDefault, &SettingsState::IntelliBidColor},
    {O::ColorVal, O::ColorValDefault, &SettingsState::ValidatedColor},
    {O::ColorHiBid, O::ColorHiBidDefault, &SettingsState::HighBidderColor},
    {O::ColorOutBid, O::ColorOutBidDefault, &SettingsState::OutBidColor},
    {O::ColorGrid, O::ColorGridDefault, &SettingsState::GridColor},
};

void rebuildGrid(Context& ctx) {
    ctx.main.ItemGrid.setGridBackColor(ctx.settings.GridColor);
    Load_ItemGrid(ctx);
}

// The period boxes' check; false when the box was reset.
bool checkPeriodBox(Context& ctx, QString& box, double max, const QString& notNumber, const QString& range) {
    // A text that is no number and a number outside 0 to max are both refused, and both reset the
    // box to "0". The limits themselves pass: with a max of 59, 59 is accepted and 60 is not.
    if (!Setup::IsPeriodNumber(box)) {
        refuse(ctx, notNumber);
        box = QStringLiteral("0");
        return false;
    }
    const double value = Setup::LeadingNumber(box);
    if (value < 0 || value > max) {
        refuse(ctx, range);
        box = QStringLiteral("0");
        return false;
    }
    return true;
}

// Both boxes are combined whichever one was left: 1 hour and 30 minutes give 90, stored as "90",
// and a countdown of 5400 seconds. The countdown starts over from the new period.
void setPeriod(Context& ctx, SetupState& st) {
    st.RefreshMins = Setup::LeadingNumber(st.AUOTimeHourbox) * 60 + Setup::LeadingNumber(st.AUOTimeMinbox);
    writeOption(ctx, O::Refresh, SettingValue::numberText(st.RefreshMins));
    ctx.main.UpdateCountdown = qint32(std::llround(st.RefreshMins * 60));
}

// Done, Cancel or Help while a connection test runs: the test ends and the dialog stays open
// on its Connections page.
void endTest(Context& ctx, SetupState& st) {
    st.Tab = 2;
    ConnectionTab::EndTest(ctx, st.Conn);
}

} // namespace

namespace Setup {

void SetMainCaption(Context& ctx) {
    ctx.main.Caption.setText(CategoryCaption(ctx, CurrentCategoryName(ctx)));
}

// ---- The frame ----

void Form_Load(Context& ctx, SetupState& st) {
    // 1. The main window takes no input while the dialog is loaded.
    if (ctx.ports.mainWindow) ctx.mainWindow().setEnabled(false);
    ctx.main.SetupVisible = true;
    // 2 (centring) is the window's; 3.
    st.Tab = 1;
    // 4. Users.
    st.UserListbox = userKeys(ctx);
    st.UserListIndex = -1;
    const int current = int(st.UserListbox.indexOf(ctx.settings.CurrentUser));
    if (current >= 0) selectUserByCode(ctx, st, current);
    st.UsersIDbox = st.UserListIndex >= 0 ? st.UserListbox.at(st.UserListIndex) : QString();
    SetLoginCheckBox(ctx, st);
    // 5.
    ConnectionTab::Load(ctx, st.Conn);
    // 6. Auto Update. Every choice that differs from the design raises its control's event.
    if (const auto scope = readChoice(ctx, O::Section, O::AutoUpdateOpt, O::AutoUpdateOptDefault);
        scope && *scope >= 0 && *scope <= 2) {
        // A value outside 0-2, or one that does not convert, leaves the design's choice in place
        // and raises no event.
        st.AUO = int(*scope);
        AUO_Click(ctx, st, st.AUO);
    }
    // An empty optional never equals 1, so a text that does not convert counts as off. The same
    // holds for the similar tests below.
    if (readChoice(ctx, O::Section, O::AutoUpdateSync, O::AutoUpdateSyncDefault) == 1) {
        // The state is set before the handler is called, because the handler stores what it finds
        // there.
        st.AUOSC = true;
        AUOSC_Click(ctx, st);
    }
    if (readChoice(ctx, O::Section, O::AutoUpdateStart, O::AutoUpdateStartDefault) == 1) {
        st.AUOAS = true;
        AUOAS_Click(ctx, st);
    }
    if (readChoice(ctx, O::Section, O::ManualOption, O::ManualOptionDefault) == 1) {
        st.AUMO = 1;
        AUMO_Click(ctx, st, 1);
    }
    if (const auto mins = ReadSettingNumber(ctx, kApp, QLatin1String(O::Section), QLatin1String(O::Refresh),
                                            O::RefreshDefaultInDialog)) {
        st.RefreshMins = *mins;
        // The whole hours go into one box and the rest into the other: 150 gives 2 and 30, 0.5
        // gives 0 and 0.5. Only the boxes are filled here, so loading does not restart the
        // countdown.
        const double hours = std::trunc(st.RefreshMins / 60);
        st.AUOTimeHourbox = SettingValue::numberText(hours);
        st.AUOTimeMinbox = SettingValue::numberText(st.RefreshMins - 60 * hours);
    }
    // 7. Options. The sound tick reads the setting as the status bar's picture and F9 do.
    if (soundTicked(ctx)) {
        st.SoundOpt = true;
        SoundOpt_Click(ctx, st);
    }
    if (readChoice(ctx, O::Section, O::ClockSet, 0) == 1) {
        st.AutoClockSet = true;
        AutoClockSet_Click(ctx, st);
    }
    if (readChoice(ctx, O::Section, O::TimeSync, O::TimeSyncDefault) == 1) {
        st.TimeSync = 1;
        TimeSync_Click(ctx, st, 1);
    }
    if (readChoice(ctx, O::Section, O::AutoList, O::AutoListDefault) == 1) {
        st.AutoListSet = true;
        AutoListSet_Click(ctx, st);
    }
    if (readChoice(ctx, O::Section, O::AdultLogin, O::AdultLoginDefault) == 1) {
        st.AdultOpt = true;
        AdultOpt_Click(ctx, st);
    }
    // 8.
    if (const auto format = readChoice(ctx, L::Section, L::TimeFormat, L::TimeFormatDefault);
        format && (*format == 1 || *format == 2)) {
        st.optTimeFormat = int(*format);
        optTimeFormat_Click(ctx, st, st.optTimeFormat);
    }
    // 9.
    if (ReadOptionFlag(ctx, QLatin1String(O::AutoAdd), O::AutoAddDefault)) {
        st.AutoAdd = true;
        AutoAdd_Click(ctx, st);
    }
    // 10.
    LoadRowColours(ctx);
    // The samples are copied from the running colours, so those have to be loaded first.
    for (int i = 0; i < 6; ++i)
        st.ColorSample[i] = ctx.settings.*kColors[i].copy;
    // 11. The site list starts without a selection, so selecting the stored row always applies it.
    st.cbSites = CountrySites::listTexts();
    if (const auto site = readChoice(ctx, L::Section, L::SiteIndex, L::SiteIndexDefault);
        site && *site >= 0 && *site < CountrySites::kCount) {
        // Only a row that exists gets here; cbSites_Click stores the index as it finds it.
        st.cbSitesIndex = int(*site);
        cbSites_Click(ctx, st);
    }
}

void Form_Activate(Context& ctx, SetupState& st) {
    General::SetOnTop(ctx, st.Hwnd, -1);
    // F9 or the sound picture may have switched the sound while the dialog was open.
    st.SoundOpt = soundTicked(ctx);
}

void Form_Unload(Context& ctx, SetupState&) {
    ctx.main.SetupVisible = false;
    if (ctx.ports.mainWindow) ctx.mainWindow().setEnabled(true);
}

// The result tells whether the dialog may close: false while a connection test was running, which
// this press ended instead. A second press then returns true once RasTestmode is off.
bool OK_Click(Context& ctx, SetupState& st) {
    if (st.Conn.RasTestmode) {
        endTest(ctx, st);
        return false;
    }
    return true;
}

bool Cancel_Click(Context& ctx, SetupState& st) {
    return OK_Click(ctx, st);
}

void TabStrip1_Click(Context&, SetupState& st, int tab) {
    if (tab >= 1 && tab <= 4) st.Tab = tab;
}

QString HelpTarget(const Context& ctx, int tab) {
    static const char* const anchors[4] = {"ID", "AD", "AU", "OP"};
    // A tab outside 1-4 takes the nearest one: 0 gives the anchor "ID" and 9 gives "OP".
    const int i = std::clamp(tab, 1, 4) - 1;
    return ctx.paths.helpDir() + QStringLiteral("/TQIIHelp.Htm#") + QLatin1String(anchors[i]);
}

void SetupHelp_Click(Context& ctx, SetupState& st) {
    if (st.Conn.RasTestmode) {
        endTest(ctx, st);
        return;
    }
    General::SetOnTop(ctx, st.Hwnd, 0);
    // Created at the first request for help and reused afterwards. The settings own it and the
    // browser is handed a bare pointer, so it must not be reset while the browser may still use
    // it.
    if (!ctx.settings.HelpBrowserSink) ctx.settings.HelpBrowserSink.reset(new IEEvents(ctx));
    if (ctx.ports.browser)
        ctx.browser().open(HelpTarget(ctx, st.Tab), BrowserPort::Offline::On,
                           ctx.settings.HelpBrowserSink.get(), true);
}

// ---- Users ----

void SaveUser_Click(Context& ctx, SetupState& st) {
    // A copy is needed, because ClearCmd_Click empties the box before the closing message names
    // the user.
    const QString id = st.UsersIDbox;
    if (id.isEmpty()) return refuse(ctx, QStringLiteral("No User ID Entered...."));
    // The store takes IDs that differ only in case for one key, so the test does too.
    for (const QString& key : userKeys(ctx))
        if (key.compare(id, Qt::CaseInsensitive) == 0)
            return refuse(ctx, QStringLiteral("This User ID is Already in Use"));
    if (st.UsersPassBox.isEmpty()) return refuse(ctx, QStringLiteral("No User Password Entered...."));
    if (st.UsersConfirmBox.isEmpty())
        return refuse(ctx, QStringLiteral("No User Confirmation Password Entered...."));
    if (st.UsersPassBox != st.UsersConfirmBox)
        return refuse(ctx, QStringLiteral("Confirmation Password Doesn't Match Users Password"));

    // 6. A user whose password could not be kept is not added at all.
    if (!General::StoreUserPass(ctx, id, st.UsersPassBox))
        return refuse(ctx, QStringLiteral("User Not Added! The Password Could Not Be Stored."));
    // Reached only when the password has been stored; the refusals above write none of these keys.
    // The new user becomes the last user, and the two category keys go back to Current and Other.
    writeOption(ctx, O::LastUser, id);
    write(ctx, Catalogue::LogIn::Section, id,
          st.ReqPassword ? QLatin1String(Catalogue::LogIn::Asked)
                         : QLatin1String(Catalogue::LogIn::NotAsked));
    write(ctx, Catalogue::Categories::Section, QLatin1String(Catalogue::Categories::GeneralCategory),
          QLatin1String(Catalogue::Categories::Current));
    write(ctx, Catalogue::Categories::Section, QLatin1String(Catalogue::Categories::ClosedItemsCategory),
          QLatin1String(Catalogue::Categories::Other));
    const QStringList ids = userKeys(ctx);
    if (!ids.isEmpty()) {
        st.UserListbox = ids;
        // Set directly, so ClearCmd_Click finds no selection left to change and raises no Click on
        // the new list.
        st.UserListIndex = -1;
    }
    ClearCmd_Click(ctx, st);
    // The key was written above, so this puts the new ID back into the emptied box and makes it
    // the current user. The caption is set after that.
    st.UsersIDbox = readOption(ctx, O::LastUser, O::LastUserDefault);
    ctx.settings.CurrentUser = st.UsersIDbox;
    SetMainCaption(ctx);
    refuse(ctx, QStringLiteral("User ") + id + QStringLiteral(" has been added!"), Dialogs::Icon::Information,
           QStringLiteral("User Added"));
}

void DeleteUser_Click(Context& ctx, SetupState& st) {
    if (RefuseWhileWaiting(ctx)) return;
    const QString id = st.UsersIDbox;
    if (id.isEmpty()) return;
    Dialogs::Message m;
    m.text = QStringLiteral("Delete User - ") + id + QStringLiteral("?");
    m.title = QStringLiteral("Delete User");
    m.buttons = Dialogs::Buttons::YesNo;
    m.defaultButton = Dialogs::Answer::No;
    m.icon = Dialogs::Icon::Warning;
    m.systemModal = true;
    if (ctx.dialogs().message(m) != Dialogs::Answer::Yes) return;
    RemoveSetting(ctx, kApp, QLatin1String(Catalogue::Users::Section), id);
    RemoveSetting(ctx, kApp, QLatin1String(O::Section), QLatin1String(O::LastUser));
    RemoveSetting(ctx, kApp, QLatin1String(Catalogue::LogIn::Section), id);
    // Nothing more goes out in the deleted user's site session.
    SiteSession::forget(ctx, id);
    st.UserListbox = userKeys(ctx);
    st.UserListIndex = -1;
    ClearCmd_Click(ctx, st);
    // Deleting a user other than the current one needs no replacement.
    if (id != ctx.settings.CurrentUser) return;
    // The program stays on no deleted user: the first stored user takes its place at once (for
    // the caption, the list and every request), or none. A user behind a login password is
    // passed over, since choosing it here would skip its password.
    QString next;
    for (const QString& user : st.UserListbox) {
        // If the sorted list holds A with a login password and B without one, B is taken. If every
        // user has one, next stays empty and so does CurrentUser.
        if (loginFlag(ctx, user) == QLatin1String(Catalogue::LogIn::Asked)) continue;
        next = user;
        break;
    }
    ctx.settings.CurrentUser = next;
    if (!next.isEmpty()) {
        // The key was removed above together with the deleted user, so it is written anew for the
        // replacement.
        writeOption(ctx, O::LastUser, next);
        // The Click raised here is ignored, so CurrentUser, the key and UsersIDbox are all set by
        // hand around it.
        selectUserByCode(ctx, st, int(st.UserListbox.indexOf(next)));
        st.UsersIDbox = next;
    }
    SetLoginCheckBox(ctx, st);
    SetMainCaption(ctx);
}

// Empties the input fields through the helpers, so no handler stores anything. CurrentUser stays
// as it is, although no line is selected any more.
void ClearCmd_Click(Context& ctx, SetupState& st) {
    st.UsersIDbox.clear();
    st.UsersPassBox.clear();
    setConfirmByCode(ctx, st, QString());
    tickByCode(ctx, st, false);
    selectUserByCode(ctx, st, -1);
}

// For the user's own click the ID goes into the box and, if it is another user, the program
// switches to it. A user with a login password is accepted only when that password already stands
// in UsersPassBox at the click.
void UserListbox_Click(Context& ctx, SetupState& st) {
    if (st.UserListBox_NoClickEvent) {
        st.UserListBox_NoClickEvent = false;
        return;
    }
    const QString id = st.UserListIndex >= 0 && st.UserListIndex < st.UserListbox.size()
                           ? st.UserListbox.at(st.UserListIndex)
                           : QString();
    st.UsersIDbox = id;
    if (id.isEmpty() || id == ctx.settings.CurrentUser) return;
    if (loginFlag(ctx, id) == QLatin1String(Catalogue::LogIn::Asked) &&
        !General::UserPassMatches(ctx, id, st.UsersPassBox)) {
        refuse(ctx, QStringLiteral("Please Enter User Password and Select Again."), Dialogs::Icon::Warning,
               QStringLiteral("Password Required For User \"") + id + u'"');
        // Only the selection is taken back. UsersIDbox keeps the ID and CurrentUser its old value,
        // so the password can be typed and the line clicked again.
        selectUserByCode(ctx, st, -1);
        return;
    }
    ctx.settings.CurrentUser = id;
    // Reads CurrentUser, so it has to come after the assignment.
    SetLoginCheckBox(ctx, st);
    writeOption(ctx, O::LastUser, id);
    SetMainCaption(ctx);
}

// The tick has already changed when this runs, so refusing means setting it back. Without a user
// ID it is undone silently; with no stored password it stays as input for SaveUser_Click.
// Otherwise it is stored only if the typed password equals the stored one, and an unreadable
// stored password is refused too.
void ReqPassword_Click(Context& ctx, SetupState& st) {
    if (st.ReqPassword_NoClickEvent) {
        st.ReqPassword_NoClickEvent = false;
        return;
    }
    const bool ticked = st.ReqPassword;
    if (st.UsersIDbox.isEmpty()) return tickByCode(ctx, st, !ticked);
    const General::UserPass stored = General::ReadStoredPass(ctx, st.UsersIDbox);
    // No password yet: the tick is an input for Add User.
    if (stored.state == General::StoredPass::None) return;
    if (stored.state == General::StoredPass::Readable && st.UsersPassBox == stored.text) {
        write(ctx, Catalogue::LogIn::Section, st.UsersIDbox,
              ticked ? QLatin1String(Catalogue::LogIn::Asked) : QLatin1String(Catalogue::LogIn::NotAsked));
        return;
    }
    refuse(ctx, QStringLiteral("Please Enter User Password to Set/Reset this Option"));
    // Goes through the helper, so that undoing the tick does not start the same check again.
    tickByCode(ctx, st, !ticked);
}

void UsersConfirmBox_Change(Context&, SetupState& st) {
    if (st.UsersPassBox.isEmpty()) return;
    // An empty confirmation does not count as a mismatch. The value 255 is pure red, as WinColor
    // keeps red in the lowest byte, and 0 is black.
    st.LabConfirmPassColor =
        !st.UsersConfirmBox.isEmpty() && st.UsersConfirmBox != st.UsersPassBox ? 255u : 0u;
}

void SetLoginCheckBox(Context& ctx, SetupState& st) {
    tickByCode(ctx, st, loginFlag(ctx, ctx.settings.CurrentUser) == QLatin1String(Catalogue::LogIn::Asked));
}

void cbSites_Click(Context& ctx, SetupState& st) {
    write(ctx, L::Section, QLatin1String(L::SiteIndex), QString::number(st.cbSitesIndex));
    ctx.settings.CurSiteIndex = qint16(st.cbSitesIndex);
    General::SetEBaySite(ctx, ctx.settings.CurSiteIndex);
}

// ---- Options ----

void AutoAdd_Click(Context& ctx, SetupState& st) {
    // The key, the running flag and the menu tick must agree, so all three take the same value
    // here.
    writeOption(ctx, O::AutoAdd, SettingValue::checkText(st.AutoAdd));
    ctx.main.AutoAddOn = st.AutoAdd;
    ctx.main.MnuTitleAutoAddChecked = st.AutoAdd;
}

void SoundOpt_Click(Context& ctx, SetupState& st) {
    writeOption(ctx, O::Sound, SettingValue::checkText(st.SoundOpt));
    ctx.main.SoundIconImage = st.SoundOpt ? kSoundOnImage : kSoundOffImage;
}

void AutoClockSet_Click(Context& ctx, SetupState& st) {
    writeOption(ctx, O::ClockSet, SettingValue::checkText(st.AutoClockSet));
}

void AdultOpt_Click(Context& ctx, SetupState& st) {
    writeOption(ctx, O::AdultLogin, SettingValue::checkText(st.AdultOpt));
}

void AutoListSet_Click(Context& ctx, SetupState& st) {
    writeOption(ctx, O::AutoList, SettingValue::checkText(st.AutoListSet));
}

void TimeSync_Click(Context& ctx, SetupState& st, int index) {
    st.TimeSync = index;
    writeOption(ctx, O::TimeSync, QString::number(index));
    // The key is written first, so that the tips are rewritten when the new choice is already
    // stored. AUO_Click and AUMO_Click keep the same order.
    ctx.mainWindow().rewriteToolbarTips();
}

void optTimeFormat_Click(Context& ctx, SetupState& st, int index) {
    st.optTimeFormat = index;
    write(ctx, L::Section, QLatin1String(L::TimeFormat), QString::number(index));
    General::ApplyTimeFormat(ctx, index);
}

namespace {
// One step of the sound demo: its label, a first sound with the count handed to SoundEffects, and
// an optional second sound with a count of 1.
struct DemoStep {
    const char* label;
    const char* first;
    int firstCount;
    const char* second; // nullptr: none
};
// SndDemoRef runs from 1 to 8, so step n is element n - 1. The number 8 also stands in both demo
// handlers and has to change with this table.
const DemoStep kDemo[8] = {
    {"Add Auction Item", "AddItem", 1, nullptr},
    {"Auction Item Added", "DLComplete", 1, nullptr},
    {"Add Auction Item Failed", "AddItem", 1, "Alert"},
    {"Alarm Clock", "ClockAlarm", 2, nullptr},
    {"Bid Alert", "Alert", 2, nullptr},
    {"Message Alert", "General", 2, nullptr},
    {"You Win", "Win", 2, nullptr},
    {"You Lost", "Lose", 2, nullptr},
};
} // namespace

void SndDemo_Click(Context&, SetupState& st) {
    // The caption holds the state of the demo. "Demo" shows the frame at step 1 and turns into
    // "Next"; seven further presses lead to step 8, and the one after that hides the frame and
    // restores "Demo", so the cycle can begin again.
    if (st.SndDemoCaption == QLatin1String("Demo")) {
        st.frameSndDemoVisible = true;
        st.SndDemoRef = 1;
        st.SndDemoAct = true;
        st.SndDemoCaption = QStringLiteral("Next");
    } else {
        if (st.SndDemoRef >= 8) {
            st.SndDemoCaption = QStringLiteral("Demo");
            st.frameSndDemoVisible = false;
            return;
        }
        ++st.SndDemoRef;
    }
    st.labelSndDemo = QString::fromLatin1(kDemo[st.SndDemoRef - 1].label);
}

void PlaySndDemo_Click(Context& ctx, SetupState& st) {
    // Before the first press of Demo there is no step to play, and the range test keeps the index
    // inside the table.
    if (!st.SndDemoAct || st.SndDemoRef < 1 || st.SndDemoRef > 8) return;
    const DemoStep& step = kDemo[st.SndDemoRef - 1];
    SoundEffects(ctx, QString::fromLatin1(step.first), step.firstCount);
    // Only step 3 has a second sound: AddItem is followed by Alert.
    if (step.second) SoundEffects(ctx, QString::fromLatin1(step.second), 1);
}

void ColorSample_Click(Context& ctx, SetupState& st, int index) {
    if (RefuseWhileWaiting(ctx)) return;
    if (index < 0 || index > 5) return;
    General::SetOnTop(ctx, st.Hwnd, 0);
    const std::optional<quint32> chosen = ctx.dialogs().chooseColor(st.ColorSample[index]);
    if (!chosen) return;
    const ColorKey& c = kColors[index];
    // The store comes first: when the write fails, the running copy and the sample keep the old
    // colour and still agree with each other.
    if (!WriteSetting(ctx, kApp, QLatin1String(O::Section), QLatin1String(c.key), QString::number(*chosen)))
        return;
    ctx.settings.*c.copy = *chosen;
    st.ColorSample[index] = *chosen;
    rebuildGrid(ctx);
}

void SetDefColor_Click(Context& ctx, SetupState& st) {
    // All defaults are written first and then read back, so the running copies and samples show
    // what the store really holds. If a write failed and the old value is still there, that old
    // value is shown.
    for (const ColorKey& c : kColors)
        writeOption(ctx, c.key, QString::number(c.def));
    for (int i = 0; i < 6; ++i) {
        const ColorKey& c = kColors[i];
        if (const auto v = SettingValue::readColor(readOption(ctx, c.key, c.def))) {
            ctx.settings.*c.copy = *v;
            st.ColorSample[i] = *v;
        }
    }
    // Done once after all six colours, not once for each.
    rebuildGrid(ctx);
}

// ---- Auto Update ----

void AUO_Click(Context& ctx, SetupState& st, int index) {
    st.AUO = index;
    writeOption(ctx, O::AutoUpdateOpt, QString::number(index));
    ctx.mainWindow().rewriteToolbarTips();
}

void AUMO_Click(Context& ctx, SetupState& st, int index) {
    st.AUMO = index;
    writeOption(ctx, O::ManualOption, QString::number(index));
    ctx.mainWindow().rewriteToolbarTips();
}

void AUOAS_Click(Context& ctx, SetupState& st) {
    writeOption(ctx, O::AutoUpdateStart, SettingValue::checkText(st.AUOAS));
}

void AUOSC_Click(Context& ctx, SetupState& st) {
    writeOption(ctx, O::AutoUpdateSync, SettingValue::checkText(st.AUOSC));
}

// False means that the box was reset and the stored period left alone. The limit of 24 hours
// applies to this box alone: 24 with 59 minutes gives 1499 minutes.
bool AUOTimeHourbox_LostFocus(Context& ctx, SetupState& st) {
    if (!checkPeriodBox(ctx, st.AUOTimeHourbox, 24, QStringLiteral("Not Valid Auto Update Hour Entry"),
                        QStringLiteral("Error: Auto Update Hour Time Range is 0-24 Hours")))
        return false;
    setPeriod(ctx, st);
    return true;
}

bool AUOTimeMinBox_LostFocus(Context& ctx, SetupState& st) {
    if (!checkPeriodBox(ctx, st.AUOTimeMinbox, 59, QStringLiteral("Not Valid Auto Update Minute Entry"),
                        QStringLiteral("Error: Auto Update Minute Time Range is 0-59 Minutes")))
        return false;
    setPeriod(ctx, st);
    return true;
}

} // namespace Setup
