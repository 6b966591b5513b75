#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

struct Context;

// The settings dialog's Connections page: its controls' values, which the window mirrors. The
// window writes what the user changes into them before it calls a handler.
struct ConnectionPage {
    // The explanations of the connection types, set on load.
    QString recstr1, recstr2, recstr3, recstr4;

    // The chosen connection type (option button ADType); 0 is chosen when the form is made.
    int ADType = 0;
    // The labels of the "Auto Dial" rows (Tab2 0-7) and their boxes.
    std::array<bool, 8> Tab2Enabled = {true, true, true, true, true, true, true, true};
    QString ConnectTimeBox, HangupTimeBox, RetryTimeBox, MaxAttemptsBox;
    bool ConnectTimeBoxEnabled = true, HangupTimeBoxEnabled = true;
    bool RetryTimeBoxEnabled = true, MaxAttemptsBoxEnabled = true;

    QString PlayCaption = QStringLiteral("Test");
    bool PlayEnabled = true;
    QString RecordCmdCaption = QStringLiteral("Record");
    bool RecordCmdEnabled = true;
    QString RecInfoLab;
    bool RecInfoLabCentred = true;

    // The dial-up entry list (DUNConn) and its selection (-1: none).
    QStringList DUNConn;
    int DUNConnIndex = -1;
    bool DUNConnVisible = true;

    // The test frame covers the page while a test shows its transcript.
    bool TabFrameVisible = true;
    bool TestFrameVisible = false;
    QString txtTestResults;
    // The caret in the transcript; moved to the end so the last line is in view.
    qsizetype txtTestResultsCaret = 0;
    // A connection test runs.
    bool RasTestmode = false;
    // Done, Cancel or Help ended the test and hung the line up already.
    bool TestHungUp = false;
    // The newest test on this page: a test whose mark it no longer holds (a newer test, or the
    // dialog loaded afresh) leaves the page alone.
    std::shared_ptr<const int> TestRun;

    // What the window does for the page: hide or show the settings dialog, open the default
    // dial-up dialog, and show the page's values while a test waits.
    std::function<void(bool visible)> SetSetupVisible = [](bool) {};
    std::function<void()> ShowDefaultDial = [] {};
    std::function<void()> Changed = [] {};
};

namespace ConnectionTab {

// The four boxes of the "Auto Dial" frame.
enum class Box { ConnectTime, HangupTime, MaxAttempts, RetryTime };

// The page's part of the dialog's opening: texts, boxes, the type and the entry list.
void Load(Context& ctx, ConnectionPage& page);
// Sets the enabling, captions and texts of a connection type's row.
void ApplyType(ConnectionPage& page, int type);
// A connection type was chosen: its row, the main window's Connect and Hangup, the key.
void ADType_Click(Context& ctx, ConnectionPage& page, int index);
// A box lost the focus: false when it failed its check (it was emptied and wants the focus).
bool BoxLostFocus(Context& ctx, ConnectionPage& page, Box box);
// An entry of the list was chosen (also when the program selects it).
void DUNConn_Click(Context& ctx, ConnectionPage& page);
// "Record" records the connect macro; "Default" opens the default dial-up settings.
void RecordCmd_Click(Context& ctx, ConnectionPage& page);
// "Exit Test Mode".
void cmdExitTest_Click(Context& ctx, ConnectionPage& page);
// Done, Cancel or Help while a test runs: the test ends, the line is hung up.
void EndTest(Context& ctx, ConnectionPage& page);

// A dial-up password in its stored form: protected hex, or empty for the empty password.
// Nothing when it cannot be protected: it must then not be stored at all.
std::optional<QString> ProtectDunPassword(Context& ctx, const QString& password);

} // namespace ConnectionTab

// The settings dialog's number boxes, its Auto Update page's and this page's.
namespace Setup {

// A period box's number: optional blanks and sign, then digits with at most one "." or ",".
bool IsPeriodNumber(const QString& text);
// The number at the start of a box's text; 0 when there is none.
double LeadingNumber(const QString& text);

} // namespace Setup
