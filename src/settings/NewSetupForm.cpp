/*
 * Runs the first-run wizard on a NewSetupState that the window displays: Next and Back walk pages
 * 0 to 3, and Finish_Click stores the choices and moves on to page 4. The user fields and the
 * connection option wait in the state until then, but a dial-up entry is written to the store as
 * soon as it is selected. Form_Load has to run first, since it fills the page texts and resets the
 * step that the paging handlers test.
 */
#include "settings/NewSetupForm.h"

#include "Context.h"
#include "Settings.h"
#include "SettingsCatalogue.h"
#include "Sounds.h"
#include "connection/ByteFields.h"
#include "connection/ConnectionTab.h"
#include "connection/ManualConnect.h"
#include "connection/RAS.h"
#include "items/Categories.h"
#include "items/GeneralTime.h"
#include "platform/DialUp.h"
#include "platform/Dialogs.h"
#include "platform/Protector.h"
#include "platform/TimeLocale.h"
#include "settings/CountrySites.h"
#include "site/StoredPasswords.h"

#include <QDir>

namespace {

namespace O = Catalogue::Options;
namespace D = Catalogue::DUN;
namespace C = Catalogue::Categories;

const QString kApp = QLatin1String(kAppName);
// Stands in front of a list line whose entry lacks a user name or password. DUNConn adds it and
// DUNConBox_Click takes it off again, so both must use the same text.
const QString kMark = QStringLiteral("?? - ");

void write(Context& ctx, const char* section, const QString& key, const QString& value) {
    WriteSetting(ctx, kApp, QLatin1String(section), key, value);
}
void writeOption(Context& ctx, const char* key, const QString& value) {
    write(ctx, O::Section, QLatin1String(key), value);
}

void warn(Context& ctx, const QString& text) {
    Dialogs::Message m;
    m.text = text;
    m.icon = Dialogs::Icon::Warning;
    m.systemModal = true;
    ctx.dialogs().message(m);
}

// Sets the buttons from the step: only Next at 0, both at 1 and 2, only Back at 3. It has to
// follow each change of WizardStep made by paging.
void showPage(NewSetupState& st) {
    st.NextEnabled = st.WizardStep <= 2;
    st.BackEnabled = st.WizardStep > 0;
}

// The same conditions as in CheckPass but without a message, so that Finish_Click can ask its own
// question. The two must stay in agreement.
bool userFieldsComplete(const NewSetupState& st) {
    return !st.UsersIDbox.isEmpty() && !st.UsersPassBox.isEmpty() && !st.UsersConfirmBox.isEmpty() &&
           st.UsersPassBox == st.UsersConfirmBox;
}

} // namespace

namespace NewSetup {

QString PageText(int page) {
    switch (page) {
    case 0:
        return QStringLiteral("Welcome to Tessaly Quillons New Installation Setup! Setting up Tessaly ") +
               QStringLiteral("Quillon is as easy as 1-2-3. Step one sets up your eBay user ID and password. "
                              "Step two ") +
               QStringLiteral("selects the method you use to connect to the Internet. Step three ") +
               QStringLiteral(
                   "verifies that your time zone is correctly set. These three steps are necessary ") +
               QStringLiteral(
                   "before you can begin using Tessaly Quillon. Additional options are available ") +
               QStringLiteral(
                   "through the main setup function. Please refer to the help manual for information ") +
               QStringLiteral("about these options.");
    case 1:
        return QStringLiteral("Please enter your eBay Users ID and your Password below. ") +
               QStringLiteral("If needed, additional users can be added through the main setup function.");
    case 2:
        return QStringLiteral(
            "Please select the connection type that best describes the way you connect to the Internet.");
    case 3:
        return QStringLiteral(
                   "Tessaly Quillon will automatically select your default eBay site based upon ") +
               QStringLiteral(
                   "your current locale setting. The program also adjusts the displayed auction ") +
               QStringLiteral(
                   "ending time of all auction items to reflect your current time zone. Your locale "
                   "and time zone settings ") +
               QStringLiteral(
                   "are displayed below. Alternate eBay sites can be selected through the setup feature.");
    case 4: {
        const QString crlf = QStringLiteral("\r\n");
        return QStringLiteral("The Tessaly Quillon New Installation Setup is now completed! To change other "
                              "setup options ") +
               QStringLiteral("please refer to the help manual.") + crlf + crlf +
               QStringLiteral(
                   "If you have selected one of the Dial-Up type connections and intend to use the ") +
               QStringLiteral("auto dial feature we recommend that you test the connection before setting up "
                              "any bids. ") +
               QStringLiteral("A test feature is provided for this purpose in the setup window under the "
                              "connections tab.") +
               crlf + crlf +
               QStringLiteral("We recommend that you read the 'Getting Started' feature to help you become "
                              "familiar with ") +
               QStringLiteral("the basic operation of Tessaly Quillon.") + crlf + crlf +
               QStringLiteral("Thank you, Harlowen");
    }
    default:
        return QString();
    }
}

void Form_Load(Context& ctx, NewSetupState& st) {
    // The bound has to match the size of Setup and the cases 0 to 4 of PageText, which returns an
    // empty text for other numbers.
    for (int i = 0; i < 5; ++i)
        st.Setup[i] = PageText(i);
    // Centring is the window's.
    st.labCountry = QStringLiteral("eBay ") + General::GetLocaleCountry(ctx);
    st.TZoneLab = ctx.items.TimeZoneName;
    st.WizardStep = 0;
    st.WizardConnType = 0;
    showPage(st);
}

void Form_Activate(Context& ctx, NewSetupState& st) {
    General::SetOnTop(ctx, st.Hwnd, -1);
}

void NextBtn_Click(Context& ctx, NewSetupState& st) {
    // Page 3 is the last one reached by paging; only Finish_Click sets page 4.
    if (st.WizardStep >= 3) return;
    ++st.WizardStep;
    // Only the move from page 1 to 2 is checked. With an empty user ID the step goes from 1 to 2
    // and back to 1, and showPage is skipped because the buttons still fit page 1.
    if (st.WizardStep == 2 && !CheckPass(ctx, st)) {
        --st.WizardStep;
        return;
    }
    showPage(st);
}

void BackBtn_Click(Context&, NewSetupState& st) {
    // Step 4 means that the setup has been stored, so there is no way back from it.
    if (st.WizardStep <= 0 || st.WizardStep > 3) return;
    --st.WizardStep;
    showPage(st);
}

// The checks follow the order of the fields, and the first that fails decides the message. The two
// passwords are compared exactly, letter case included.
bool CheckPass(Context& ctx, NewSetupState& st) {
    QString problem;
    if (st.UsersIDbox.isEmpty())
        problem = QStringLiteral("No User ID Entered....");
    else if (st.UsersPassBox.isEmpty())
        problem = QStringLiteral("No User Password Entered....");
    else if (st.UsersConfirmBox.isEmpty())
        problem = QStringLiteral("No User Confirmation Password Entered....");
    else if (st.UsersPassBox != st.UsersConfirmBox)
        problem = QStringLiteral("Confirmation Password Doesn't Match Users Password");
    if (problem.isEmpty()) return true;
    warn(ctx, problem);
    return false;
}

// Option 2 is the one that uses a dial-up entry: it enables the list and refills it, which can
// itself store an entry through DUNConBox_Click. Options 0 and 1 only disable the list, leaving
// its lines and the stored entry alone. An index outside 0-2 changes nothing.
void ADType_Click(Context& ctx, NewSetupState& st, int index) {
    if (index < 0 || index > 2) return;
    if (index == 2) {
        st.DUNEnabled = true;
        st.DUNConBox.clear();
        st.DUNConBoxIndex = -1;
        st.DUNPlaceholder = false;
        DUNConn(ctx, st);
    } else {
        st.DUNEnabled = false;
    }
    st.WizardConnType = index;
}

void DUNConn(Context& ctx, NewSetupState& st) {
    ConnectionState& c = ctx.connection;
    st.DUNConBox.clear();
    st.DUNConBoxIndex = -1;
    st.DUNPlaceholder = false;
    // The names without the mark, in the same order as DUNConBox, so that a position found in this
    // list also fits the displayed one.
    QStringList names;
    // Without a dial-up port the list is empty, which leads to the placeholder below and keeps the
    // loop from using a null port.
    const QStringList entries = ctx.ports.dialUp ? ctx.ports.dialUp->entries() : QStringList();
    for (const QString& full : entries) {
        c.DUNEntryName = General::ThroughByteField(full, 257);
        names << c.DUNEntryName;
        QString user, pass;
        ctx.ports.dialUp->entryDialParams(c.DUNEntryName, user, pass);
        const bool complete = !General::ThroughByteField(user, 257).isEmpty() &&
                              !General::ThroughByteField(pass, 257).isEmpty();
        st.DUNConBox << (complete ? c.DUNEntryName : kMark + c.DUNEntryName);
    }
    if (st.DUNConBox.isEmpty()) {
        st.DUNConBox << QLatin1String(kNoConnections);
        // Set before the click is raised, because DUNConBox_Click returns at once on this flag and
        // would otherwise store the placeholder as an entry name.
        st.DUNPlaceholder = true;
        st.DUNConBoxIndex = 0;
        DUNConBox_Click(ctx, st);
        return;
    }
    const int selected = RAS::StoredEntryLine(ctx, names);
    // With no stored entry in the list nothing is selected and no click is raised, so the stored
    // keys are not overwritten.
    if (selected < 0) return;
    st.DUNConBoxIndex = selected;
    DUNConBox_Click(ctx, st);
}

void DUNConBox_Click(Context& ctx, NewSetupState& st) {
    // The placeholder is no entry: storing it would replace the chosen one.
    if (st.DUNPlaceholder) return;
    if (st.DUNConBoxIndex < 0 || st.DUNConBoxIndex >= st.DUNConBox.size()) return;
    ConnectionState& c = ctx.connection;
    QString line = st.DUNConBox.at(st.DUNConBoxIndex);
    if (line.startsWith(kMark)) line = line.mid(kMark.size());
    c.DUNEntryName = line;

    QString user, pass;
    const QString entry = General::ThroughByteField(c.DUNEntryName, 257);
    if (ctx.ports.dialUp) ctx.ports.dialUp->entryDialParams(entry, user, pass);
    user = General::ThroughByteField(user, 257);
    pass = General::ThroughByteField(pass, 257);

    // A dial-up password is never stored in clear: one that cannot be protected is stored empty,
    // so the dial takes the entry's own.
    const QString stored = ConnectionTab::ProtectDunPassword(ctx, pass).value_or(QString());
    write(ctx, D::Section, QLatin1String(D::Conidx), QString::number(st.DUNConBoxIndex));
    write(ctx, D::Section, QLatin1String(D::ConName), c.DUNEntryName);
    write(ctx, D::Section, QLatin1String(D::Username), user);
    write(ctx, D::Section, QLatin1String(D::Password), stored);
}

void GetStartBtn_Click(Context& ctx, NewSetupState& st) {
    ctx.main.ShowGettingStarted = true;
    st.Closed = true;
}

// The button works in two stages. The first press stores everything, shows page 4 and renames the
// button to Exit; the next press finds that caption and only closes the window.
void Finish_Click(Context& ctx, NewSetupState& st) {
    // 1.
    if (st.FinishCaption == QLatin1String("Exit")) {
        st.Closed = true;
        return;
    }
    // 2, 3.
    bool storeUser = userFieldsComplete(st);
    if (!storeUser) {
        Dialogs::Message m;
        m.text = QStringLiteral(
            "Your User ID and Password has not been properly setup! Do you still wish to exit?");
        m.title = QStringLiteral("Setup Error");
        m.buttons = Dialogs::Buttons::YesNo;
        m.defaultButton = Dialogs::Answer::No;
        m.icon = Dialogs::Icon::Warning;
        m.systemModal = true;
        // Any answer but Yes returns before something has been written. Yes goes on with all later
        // steps except storing the user.
        if (ctx.dialogs().message(m) != Dialogs::Answer::Yes) return;
    }
    // 4. A user whose password cannot be protected is not stored at all.
    if (storeUser) {
        // The last-user and login keys are written only once the password is stored, so they name
        // no user without one. After a failure the message is shown and the remaining steps still
        // run.
        if (General::StoreUserPass(ctx, st.UsersIDbox, st.UsersPassBox)) {
            writeOption(ctx, O::LastUser, st.UsersIDbox);
            write(ctx, Catalogue::LogIn::Section, st.UsersIDbox,
                  st.ReqPassword ? QLatin1String(Catalogue::LogIn::Asked)
                                 : QLatin1String(Catalogue::LogIn::NotAsked));
            ctx.settings.CurrentUser = st.UsersIDbox;
        } else {
            Dialogs::Message m;
            m.text = QStringLiteral("User Not Added! The Password Could Not Be Stored.");
            m.systemModal = true;
            ctx.dialogs().message(m);
        }
    }
    // 5.
    static constexpr qint16 kDialTypes[3] = {2, 0, 1};
    // Turns the clicked option into the stored dial type: 0 gives 2, 1 gives 0 and 2 gives 1. The
    // bound keeps the index inside the three elements.
    const qint16 dialType = kDialTypes[qBound(0, st.WizardConnType, 2)];
    writeOption(ctx, O::AutoDialType, QString::number(dialType));
    // The copy in memory follows the key before the menus are synced.
    ctx.connection.DialType = dialType;
    Connection::SyncConnectMenus(ctx);
    // 6.
    write(ctx, C::Section, QLatin1String(C::ClosedItemsCategory), QLatin1String(C::Other));
    write(ctx, C::Section, QLatin1String(C::GeneralCategory), QLatin1String(C::Current));
    Load_Categories_Menu(ctx);
    // 7.
    QDir().mkpath(ctx.paths.savedItemsDir());
    // 8.
    const QString on = QStringLiteral("1");
    writeOption(ctx, O::Sound, on);
    // The picture, set at start-up before the wizard, follows.
    ctx.main.SoundIconImage = kSoundOnImage;
    writeOption(ctx, O::ClockSet, on);
    writeOption(ctx, O::AutoComment, on);
    writeOption(ctx, O::AutoAdd, on);
    ctx.main.MnuTitleAutoAddChecked = true;
    ctx.main.AutoAddOn = true;
    // Stored as the word "False" where the ticks above are "1"; SettingValue::readFlag understands
    // both forms.
    writeOption(ctx, O::VerChk, SettingValue::flagWord(false));
    // 9.
    if (ctx.ports.timeLocale) {
        // A locale without a row gives -1. CurSiteIndex then keeps its value, which is still
        // written and applied below.
        const int row = CountrySites::rowForLocaleId(ctx.timeLocale().windowsLocaleId());
        if (row >= 0) ctx.settings.CurSiteIndex = qint16(row);
    }
    write(ctx, Catalogue::Locale::Section, QLatin1String(Catalogue::Locale::SiteIndex),
          QString::number(ctx.settings.CurSiteIndex));
    General::SetEBaySite(ctx, ctx.settings.CurSiteIndex);
    // 10.
    st.WizardStep = 4;
    // Finish_Click compares this exact text. If it were changed here alone, a second press would
    // store everything again instead of closing the window.
    st.FinishCaption = QStringLiteral("Exit");
    st.GetStartVisible = true;
    st.NextVisible = false;
    st.BackVisible = false;
}

} // namespace NewSetup
