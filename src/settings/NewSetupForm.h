#pragma once

#include "platform/WindowPort.h"

#include <QString>
#include <QStringList>
#include <array>

struct Context;

// The first-run wizard's controls and variables. The window shows these values and writes what
// the user typed into them before it calls a handler.
struct NewSetupState {
    WindowHandle Hwnd = 0;
    // Page shown: 0-3 while paging, 4 after Finish.
    int WizardStep = 0;
    // The connection option last clicked, 0-2.
    int WizardConnType = 0;

    std::array<QString, 5> Setup;
    QString labCountry;
    QString TZoneLab;

    // Page 1.
    QString UsersIDbox;
    QString UsersPassBox;
    QString UsersConfirmBox;
    bool ReqPassword = false;

    // Page 2.
    bool DUNEnabled = false; // DUNLab and DUNConBox
    QStringList DUNConBox;
    int DUNConBoxIndex = -1;
    // The list holds only the "No Connections Available" line.
    bool DUNPlaceholder = false;

    // Buttons.
    bool BackEnabled = false;
    bool NextEnabled = true;
    bool BackVisible = true;
    bool NextVisible = true;
    bool GetStartVisible = false;
    QString FinishCaption = QStringLiteral("Finish");

    // Getting Started or Exit was pressed: the window closes.
    bool Closed = false;
};

namespace NewSetup {

inline constexpr char kCaption[] = "Tessaly Quillon II New Installation Setup";
inline constexpr char kNoConnections[] = "No Connections Available";

// The page texts.
QString PageText(int page);

void Form_Load(Context& ctx, NewSetupState& st);
void Form_Activate(Context& ctx, NewSetupState& st);
void NextBtn_Click(Context& ctx, NewSetupState& st);
void BackBtn_Click(Context& ctx, NewSetupState& st);
// True when the user fields are complete and agree; shows the first failing check's message.
bool CheckPass(Context& ctx, NewSetupState& st);
void ADType_Click(Context& ctx, NewSetupState& st, int index);
// Fills the entry list from the dial-up entries and selects the stored one, which raises
// DUNConBox_Click.
void DUNConn(Context& ctx, NewSetupState& st);
void DUNConBox_Click(Context& ctx, NewSetupState& st);
void GetStartBtn_Click(Context& ctx, NewSetupState& st);
void Finish_Click(Context& ctx, NewSetupState& st);

} // namespace NewSetup
