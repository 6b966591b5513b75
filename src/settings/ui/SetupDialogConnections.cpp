// The settings dialog's Connections page: the connection type, the dial timing, the dial-up
// entry, the test and the recorder or default dial-up buttons, and the test's frame over it.
#include "settings/ui/SetupDialog.h"

#include "Context.h"
#include "MainWindowPort.h"
#include "connection/ConnectionTest.h"
#include "ui/DialogLook.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

namespace {

// CR LF ends a line of the transcript; the box shows plain line breaks.
QString shown(const QString& transcript) {
    QString t = transcript;
    // toPlainText() returns line breaks as a single LF. With the CR left in, the comparison in
    // syncConnections() would find a difference each time and reset the box.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

} // namespace

using DialogLook::control;

// Creates the widgets without their changing texts: the information label, the two buttons and the
// dial boxes are filled by syncConnections().
void SetupDialog::buildConnectionsPage(QFrame* p) {
    QGroupBox* types = control<QGroupBox>(p, QStringLiteral("frameADType"), 120, 60, 5260, 1470);
    types->setTitle(QStringLiteral("Connection Type"));
    const char* const captions[4] = {"Use Internet Explorer Default Connection",
                                     "Use Selected Dial-up Connection", "DLS or Cable High Speed Connection",
                                     "Macro Dialer"};
    // The buttons stand 285 twips apart, with tops at 300, 585, 870 and 1155.
    for (int i = 0; i < 4; ++i) {
        adType_[i] =
            control<QRadioButton>(types, QStringLiteral("ADType%1").arg(i), 240, 300 + 285 * i, 4900, 270);
        adType_[i]->setText(QString::fromLatin1(captions[i]));
        connect(adType_[i], &QRadioButton::clicked, this, [this, i] {
            // A button already chosen raises nothing.
            if (st_.Conn.ADType == i) return;
            // ADType still holds the old choice when the handler starts; sync() then shows
            // whatever the handler leaves there.
            run([&] { ConnectionTab::ADType_Click(ctx_, st_.Conn, i); });
        });
    }
    // setChecked() raises no clicked signal, so no handler runs during construction.
    adType_[0]->setChecked(true);

    QGroupBox* dial = control<QGroupBox>(p, QStringLiteral("frameAutoDial"), 120, 1620, 5260, 1530);
    dial->setTitle(QStringLiteral("Auto Dial"));
    const char* const rows[4][2] = {{"Dial", "minutes before auction ends"},
                                    {"Hangup", "minute(s) after auction ends"},
                                    {"Wait", "seconds between dial attempts"},
                                    {"Try", "times to connect"}};
    // Rows in the page's order; each row's box in the order of ConnectionTab::Box.
    const int boxOfRow[4] = {0, 1, 3, 2};
    const char* const boxNames[4] = {"ConnectTimeBox", "HangupTimeBox", "MaxAttemptsBox", "RetryTimeBox"};
    for (int r = 0; r < 4; ++r) {
        // Tops are 330, 615, 900 and 1185; the last row ends at 1470, inside the frame's 1530.
        // Labels sit 30 lower than their boxes.
        const int top = 330 + 285 * r;
        tab2_[2 * r] = control<QLabel>(dial, QStringLiteral("Tab2_%1").arg(2 * r), 240, top + 30, 900, 255);
        tab2_[2 * r]->setText(QString::fromLatin1(rows[r][0]));
        tab2_[2 * r]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Row 2, "Wait", gets b = 3, the RetryTimeBox, and row 3, "Try", gets b = 2, the
        // MaxAttemptsBox. The labels keep the row order: row 2 owns tab2_[4] and tab2_[5].
        const int b = boxOfRow[r];
        dialBoxes_[b] = control<QLineEdit>(dial, QString::fromLatin1(boxNames[b]), 1260, top, 495, 285);
        dialBoxes_[b]->setAlignment(Qt::AlignCenter);
        // The hangup box, b == 1, has no limit of two characters.
        if (b != 1) dialBoxes_[b]->setMaxLength(2);
        // Leaving the box is noticed in connectionsFocusOut(), which eventFilter() calls first.
        dialBoxes_[b]->installEventFilter(this);
        tab2_[2 * r + 1] =
            control<QLabel>(dial, QStringLiteral("Tab2_%1").arg(2 * r + 1), 1875, top + 30, 3300, 255);
        tab2_[2 * r + 1]->setText(QString::fromLatin1(rows[r][1]));
        DialogLook::setBold(tab2_[2 * r + 1], false);
        QLineEdit* box = dialBoxes_[b];
        // Indexed by b and not by row, so its order must stay that of boxNames.
        QString ConnectionPage::*const texts[4] = {
            &ConnectionPage::ConnectTimeBox, &ConnectionPage::HangupTimeBox, &ConnectionPage::MaxAttemptsBox,
            &ConnectionPage::RetryTimeBox};
        // The member pointer is captured by value, because the table ends with each pass of the
        // loop.
        const auto text = texts[b];
        connect(box, &QLineEdit::textEdited, this, [this, text](const QString& t) { st_.Conn.*text = t; });
    }
    for (QLabel* l : tab2_)
        l->setTextFormat(Qt::PlainText);

    recInfoLab_ = control<QLabel>(p, QStringLiteral("RecInfoLab"), 120, 3240, 5260, 780);
    // The text comes from the state, so it is shown literally and not taken for rich text.
    recInfoLab_->setTextFormat(Qt::PlainText);
    recInfoLab_->setWordWrap(true);
    // The label above reaches down to 3240 + 780 = 4020, past this list's top at 3810. The list is
    // created later and so lies in front.
    dunConn_ = control<QComboBox>(p, QStringLiteral("DUNConn"), 720, 3810, 4060, 315);
    DialogLook::setBold(dunConn_, false);
    recordCmd_ = control<QPushButton>(p, QStringLiteral("RecordCmd"), 1080, 4440, 1335, 345);
    play_ = control<QPushButton>(p, QStringLiteral("Play"), 3085, 4440, 1335, 345);
    for (QPushButton* b : {recordCmd_, play_})
        b->setAutoDefault(false);

    // The index is stored first, or sync() would set the list back to the old entry.
    connect(dunConn_, &QComboBox::activated, this, [this](int index) {
        st_.Conn.DUNConnIndex = index;
        run([&] { ConnectionTab::DUNConn_Click(ctx_, st_.Conn); });
    });
    connect(recordCmd_, &QPushButton::clicked, this,
            [this] { run([&] { ConnectionTab::RecordCmd_Click(ctx_, st_.Conn); }); });
    connect(play_, &QPushButton::clicked, this,
            [this] { run([&] { ConnectionTest::Play_Click(ctx_, st_.Conn); }); });

    // The test's frame lies over the page, the same size.
    testFrame_ = control<QGroupBox>(this, QStringLiteral("TestFrame"), 360, 510, 5500, 5000);
    // The frame is a child of the dialog and not of the page, so it can stay visible while the
    // page itself is hidden.
    testFrame_->setTitle(QStringLiteral("Connection Test Mode"));
    // Filled, so that the page underneath does not show through.
    testFrame_->setAutoFillBackground(true);
    testResults_ =
        control<QPlainTextEdit>(testFrame_, QStringLiteral("txtTestResults"), 150, 330, 5200, 3900);
    testResults_->setReadOnly(true);
    testResults_->setLineWrapMode(QPlainTextEdit::NoWrap);
    testResults_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    testResults_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    {
        // The box paints with Base and Text, so the tooltip colours are copied into those two
        // roles.
        QPalette pal = testResults_->palette();
        pal.setColor(QPalette::Base, pal.color(QPalette::ToolTipBase));
        pal.setColor(QPalette::Text, pal.color(QPalette::ToolTipText));
        testResults_->setPalette(pal);
    }
    DialogLook::setBold(testResults_, false);
    auto* exitTest = control<QPushButton>(testFrame_, QStringLiteral("cmdExitTest"), 1800, 4440, 1900, 345);
    exitTest->setText(QStringLiteral("Exit Test Mode"));
    exitTest->setAutoDefault(false);
    testFrame_->hide();
    connect(exitTest, &QPushButton::clicked, this,
            [this] { run([&] { ConnectionTab::cmdExitTest_Click(ctx_, st_.Conn); }); });
}

// Gives the page's core its ways back into the window. The callbacks live in st_.Conn, so this is
// needed after each new SetupState.
void SetupDialog::attachConnectionsPage() {
    ConnectionPage& page = st_.Conn;
    // Lets the core refresh the window at a moment when no run() is about to do it.
    page.Changed = [this] { sync(); };
    page.SetSetupVisible = [this](bool visible) {
        // A call that comes after unload() must not bring the closed dialog back.
        if (!loaded_) return;
        setVisible(visible);
        if (visible) {
            raise();
            activateWindow();
        }
    };
    page.ShowDefaultDial = [this] {
        // Without a main window nothing happens. The inner callback shows this dialog again
        // through SetSetupVisible and so through its loaded_ test.
        if (ctx_.ports.mainWindow)
            ctx_.mainWindow().showDefaultDial([this] { st_.Conn.SetSetupVisible(true); });
    };
    // Forgets the caret of the last opening, so an equal value in the new state still counts as a
    // change.
    shownCaret_ = -1;
}

// The last step of sync(), for the part of the state kept in st_.Conn.
void SetupDialog::syncConnections() {
    const ConnectionPage& c = st_.Conn;
    DialogLook::choose(adType_, c.ADType);
    for (int i = 0; i < 8; ++i)
        tab2_[i]->setEnabled(c.Tab2Enabled[i]);
    // Both arrays follow the order of dialBoxes_, not that of the rows on the page.
    const QString texts[4] = {c.ConnectTimeBox, c.HangupTimeBox, c.MaxAttemptsBox, c.RetryTimeBox};
    const bool enabled[4] = {c.ConnectTimeBoxEnabled, c.HangupTimeBoxEnabled, c.MaxAttemptsBoxEnabled,
                             c.RetryTimeBoxEnabled};
    for (int i = 0; i < 4; ++i) {
        // setText() moves the cursor to the end and drops the selection, so an unchanged box is
        // left alone.
        if (dialBoxes_[i]->text() != texts[i]) dialBoxes_[i]->setText(texts[i]);
        dialBoxes_[i]->setEnabled(enabled[i]);
    }
    recInfoLab_->setText(shown(c.RecInfoLab));
    recInfoLab_->setAlignment((c.RecInfoLabCentred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
    {
        const QSignalBlocker b(dunConn_);
        QStringList current;
        for (int i = 0; i < dunConn_->count(); ++i)
            current << dunConn_->itemText(i);
        // An unchanged list is not rebuilt; the index is set in either case.
        if (current != c.DUNConn) {
            dunConn_->clear();
            dunConn_->addItems(c.DUNConn);
        }
        dunConn_->setCurrentIndex(c.DUNConnIndex);
    }
    dunConn_->setVisible(c.DUNConnVisible);
    play_->setText(c.PlayCaption);
    play_->setEnabled(c.PlayEnabled);
    recordCmd_->setText(c.RecordCmdCaption);
    recordCmd_->setEnabled(c.RecordCmdEnabled);

    const QString transcript = shown(c.txtTestResults);
    // setPlainText() resets the cursor and the scroll position, so it is kept for a transcript
    // that has changed.
    if (testResults_->toPlainText() != transcript) testResults_->setPlainText(transcript);
    // The caret value serves as a signal of change, not as a position: going from 120 to 180
    // scrolls to the end, while a repeated 180 leaves the view where the user put it.
    if (c.txtTestResultsCaret != shownCaret_) {
        shownCaret_ = c.txtTestResultsCaret;
        QTextCursor cur = testResults_->textCursor();
        cur.movePosition(QTextCursor::End);
        testResults_->setTextCursor(cur);
        testResults_->ensureCursorVisible();
    }
    testFrame_->setVisible(c.TestFrameVisible);
    // The page is a sibling with the same rectangle, so the frame is brought in front of it.
    if (c.TestFrameVisible) testFrame_->raise();
}

// True means that a dial box lost the focus while the dialog was loaded and no check was running,
// even if no check followed.
bool SetupDialog::connectionsFocusOut(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::FocusOut || checking_ || !loaded_) return false;
    for (int i = 0; i < 4; ++i) {
        if (watched != dialBoxes_[i]) continue;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // A window or menu taking the focus is no leaving of the box.
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return true;
        QLineEdit* box = dialBoxes_[i];
        bool ok = true;
        checking_ = true;
        // The cast holds because dialBoxes_ is filled in the order of ConnectionTab::Box.
        run([&] { ok = ConnectionTab::BoxLostFocus(ctx_, st_.Conn, ConnectionTab::Box(i)); });
        // A refused value brings the user back to the box. checking_ is cleared after that, since
        // the returning focus makes another box lose it; periodLeft() shares the flag.
        if (!ok) {
            activateWindow();
            box->setFocus(Qt::OtherFocusReason);
        }
        checking_ = false;
        return true;
    }
    return false;
}
