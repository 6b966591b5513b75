#pragma once

#include "connection/ConnectionTab.h"
#include "platform/WindowPort.h"

#include <QString>
#include <QStringList>
#include <array>

struct Context;

// The settings dialog's controls and variables. The window shows these values and writes what
// the user changes into them before it calls a handler; the handlers keep them and the settings
// store in step. Code that changes a control whose change a user would make raises its event
// itself: the window's widgets never report a change made by code.
struct SetupState {
    // The visible page: 1 Users, 2 Connections, 3 Auto Update, 4 Options.
    int Tab = 1;
    WindowHandle Hwnd = 0;

    // Users page.
    QStringList UserListbox; // sorted
    int UserListIndex = -1;  // -1: no selection
    QString UsersIDbox;
    QString UsersPassBox;
    QString UsersConfirmBox;
    bool ReqPassword = false;
    quint32 LabConfirmPassColor = 0; // Windows colour: 0 black, 255 red
    bool ReqPassword_NoClickEvent = false;
    bool UserListBox_NoClickEvent = false;
    QStringList cbSites;
    int cbSitesIndex = -1;
    int optTimeFormat = 0;

    // Auto Update page.
    int AUO = -1; // none chosen
    int AUMO = 0;
    bool AUOAS = false;
    bool AUOSC = false;
    QString AUOTimeHourbox = QStringLiteral("0");
    QString AUOTimeMinbox = QStringLiteral("0");
    double RefreshMins = 0;

    // Options page.
    bool AutoAdd = false;
    bool SoundOpt = false;
    bool AutoClockSet = false;
    bool AdultOpt = false;
    bool AutoListSet = false;
    int TimeSync = 0;
    QString SndDemoCaption = QStringLiteral("Demo");
    bool frameSndDemoVisible = false;
    QString labelSndDemo = QStringLiteral("#");
    qint16 SndDemoRef = 0;
    bool SndDemoAct = false;
    // The six colour samples: Bid Set, InteliBid Set, Bid Validated, High Bidder, OutBid,
    // Grid & Text Box.
    std::array<quint32, 6> ColorSample = {65535, 16776960, 33023, 65280, 255, 16777215};

    // Connections page, with RasTestmode: a connection test runs.
    ConnectionPage Conn;
};

namespace Setup {

// Opening: the main window is disabled (a hold released by Form_Unload), every page is filled
// from its keys and the handlers a user's change would run are run.
void Form_Load(Context& ctx, SetupState& st);
// The dialog became active: it stays above the other windows.
void Form_Activate(Context& ctx, SetupState& st);
void Form_Unload(Context& ctx, SetupState& st);
// Done and Cancel: true when the dialog is to be unloaded (no connection test was running).
bool OK_Click(Context& ctx, SetupState& st);
bool Cancel_Click(Context& ctx, SetupState& st);
// The tab of that index (1-4) was chosen.
void TabStrip1_Click(Context& ctx, SetupState& st, int tab);
// Opens the visible page's help in a new offline browser window.
void SetupHelp_Click(Context& ctx, SetupState& st);

// Users page.
void SaveUser_Click(Context& ctx, SetupState& st);
void DeleteUser_Click(Context& ctx, SetupState& st);
void ClearCmd_Click(Context& ctx, SetupState& st);
void UserListbox_Click(Context& ctx, SetupState& st);
void ReqPassword_Click(Context& ctx, SetupState& st);
void UsersConfirmBox_Change(Context& ctx, SetupState& st);
void SetLoginCheckBox(Context& ctx, SetupState& st);
void cbSites_Click(Context& ctx, SetupState& st);
// The main window's caption for the current user and category.
void SetMainCaption(Context& ctx);

// Options page and the time format.
void AutoAdd_Click(Context& ctx, SetupState& st);
void SoundOpt_Click(Context& ctx, SetupState& st);
void AutoClockSet_Click(Context& ctx, SetupState& st);
void AdultOpt_Click(Context& ctx, SetupState& st);
void AutoListSet_Click(Context& ctx, SetupState& st);
void TimeSync_Click(Context& ctx, SetupState& st, int index);
void optTimeFormat_Click(Context& ctx, SetupState& st, int index);
void SndDemo_Click(Context& ctx, SetupState& st);
void PlaySndDemo_Click(Context& ctx, SetupState& st);
// Row colours.
void ColorSample_Click(Context& ctx, SetupState& st, int index);
void SetDefColor_Click(Context& ctx, SetupState& st);

// Auto Update page. The two LostFocus handlers return false when the box failed its check:
// it was reset to "0" and the focus belongs back in it.
void AUO_Click(Context& ctx, SetupState& st, int index);
void AUMO_Click(Context& ctx, SetupState& st, int index);
void AUOAS_Click(Context& ctx, SetupState& st);
void AUOSC_Click(Context& ctx, SetupState& st);
bool AUOTimeHourbox_LostFocus(Context& ctx, SetupState& st);
bool AUOTimeMinBox_LostFocus(Context& ctx, SetupState& st);

// The help page of a tab, below the program folder.
QString HelpTarget(const Context& ctx, int tab);

} // namespace Setup
