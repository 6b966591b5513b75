#include "uninstaller/Uninstall.h"

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/EventPump.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace {
// The window was laid out in twips, at 15 to the pixel.
constexpr int px(int twips) {
    return twips / 15;
}
QRect twips(int left, int top, int width, int height) {
    return QRect(px(left), px(top), px(width), px(height));
}
// Its size was the outer one: a fixed border of 3 pixels and a title bar of 19.
constexpr int kBorderPx = 3;
constexpr int kTitleBarPx = 19;

// A centred label whose text is wider than its place here (another face than the one it was
// sized for) grows to both sides, within its parent, so nothing of the text is cut off.
void fitCentred(QLabel* label) {
    const int needed = label->fontMetrics().horizontalAdvance(label->text()) + 4;
    if (needed <= label->width()) return;
    const int width = qMin(needed, label->parentWidget()->width() - 2 * kBorderPx);
    const int left = label->geometry().center().x() - width / 2;
    label->setGeometry(qMax(kBorderPx, left), label->y(), width, label->height());
}
} // namespace

Uninstall::Uninstall(Uninstaller::Places places, Clock& clock, Dialogs& dialogs, QWidget* parent)
    : QWidget(parent,
              Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      places_(std::move(places)), clock_(clock), dialogs_(dialogs),
      endProgram_([] { QCoreApplication::quit(); }) {
    setObjectName(QStringLiteral("Uninstall"));
    setWindowTitle(QStringLiteral("Removal"));
    QFont f = font();
    f.setFamilies({QStringLiteral("MS Sans Serif"), f.family()});
    f.setPointSizeF(8.25);
    f.setBold(true);
    setFont(f);

    MainFrame = new QGroupBox(this);
    MainFrame->setObjectName(QStringLiteral("MainFrame"));
    MainFrame->setGeometry(twips(75, 0, 6150, 2745));
    Label1 =
        new QLabel(QStringLiteral("Please select an option and then click the 'Remove Button'"), MainFrame);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setGeometry(twips(480, 360, 5175, 255));
    fitCentred(Label1);
    RemoveOpt[0] = new QRadioButton(QStringLiteral("Full Program Removal"), MainFrame);
    RemoveOpt[0]->setGeometry(twips(960, 975, 4710, 285));
    RemoveOpt[1] = new QRadioButton(QStringLiteral("Remove Program, but Save Program Settings"), MainFrame);
    RemoveOpt[1]->setGeometry(twips(960, 1350, 4710, 495));
    for (int i = 0; i < 2; ++i)
        RemoveOpt[i]->setObjectName(QStringLiteral("RemoveOpt%1").arg(i));
    RemoveOpt[0]->setChecked(true);
    Remove = new QPushButton(QStringLiteral("Remove"), MainFrame);
    Remove->setObjectName(QStringLiteral("Remove"));
    Remove->setGeometry(twips(1395, 2115, 1155, 420));
    Cancel = new QPushButton(QStringLiteral("Cancel"), MainFrame);
    Cancel->setObjectName(QStringLiteral("Cancel"));
    Cancel->setGeometry(twips(3480, 2115, 1155, 420));

    DoneFrame = new QGroupBox(this);
    DoneFrame->setObjectName(QStringLiteral("DoneFrame"));
    DoneFrame->hide();
    ProgLab = new QLabel(DoneFrame);
    ProgLab->setObjectName(QStringLiteral("ProgLab"));
    ProgLab->setTextFormat(Qt::PlainText);
    ProgLab->setAlignment(Qt::AlignCenter);
    QFont big = f;
    big.setPointSizeF(9.75);
    ProgLab->setFont(big);
    CloseButton = new QPushButton(QStringLiteral("Close"), DoneFrame);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->hide();

    connect(Remove, &QPushButton::clicked, this, [this] { Remove_Click(); });
    connect(Cancel, &QPushButton::clicked, this, [this] { Cancel_Click(); });
    connect(CloseButton, &QPushButton::clicked, this, [this] { closeAsked_ = true; });
}

bool Uninstall::Form_Load(const QStringList& args) {
    setFixedSize(px(6420) - 2 * kBorderPx, px(3330) - kTitleBarPx - 2 * kBorderPx);
    Uninstaller::Loaded loaded = Uninstaller::load(args, places_);
    if (!loaded.program) {
        dialogs_.message({loaded.error, Uninstaller::kMessageTitle});
        Form_Unload();
        return false;
    }
    // A damaged list of installed programs was kept aside: the user is told where.
    for (const SettingsNotice& notice : places_.programs.takeNotices())
        if (notice.damaged()) dialogs_.message({settingsNoticeText(notice), settingsNoticeTitle(notice)});
    program_ = std::move(loaded.program);
    setWindowTitle(program_->AppTitle + QStringLiteral(" Removal Utility - Version ") +
                   Uninstaller::kVersion);
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    return true;
}

void Uninstall::Remove_Click() {
    if (!program_ || removing_) return;
    removing_ = true;
    const bool full = RemoveOpt[0]->isChecked();
    if (full) Uninstaller::removeSettings(*program_, places_);

    DoneFrame->setGeometry(MainFrame->geometry());
    ProgLab->setText(QStringLiteral("Removing ") + program_->AppTitle + QStringLiteral("...."));
    centreProgLab();
    MainFrame->hide();
    DoneFrame->show();

    pauseSeconds(2);
    // The kit deletes what the log lists: only in a folder the clean-up may touch.
    if (program_->mayClean) {
        Uninstaller::removeAutostart(*program_, places_);
        Uninstaller::ExecCmd(program_->UnstCmd); // its exit code tells nothing the folder does not
    }
    Uninstaller::cleanUp(*program_, places_);
    ProgLab->setText(
        Uninstaller::resultText(*program_, Uninstaller::removedCompletely(*program_, places_, full)));
    // The label keeps its place, unless the longer text would run out of the frame.
    ProgLab->adjustSize();
    if (ProgLab->x() + ProgLab->width() > DoneFrame->width()) centreProgLab();
    // The result stays three seconds, or until the user closes it.
    CloseButton->setGeometry((DoneFrame->width() - Cancel->width()) / 2, Cancel->y(), Cancel->width(),
                             Cancel->height());
    CloseButton->show();
    CloseButton->setDefault(true);
    CloseButton->setFocus();
    EventPump(clock_).waitUntil([this] { return closeAsked_; }, 3000);
    removing_ = false;
    close();
}

void Uninstall::Cancel_Click() {
    close();
}

void Uninstall::Form_Unload() {
    if (ended_) return;
    ended_ = true;
    if (endProgram_) endProgram_();
}

void Uninstall::closeEvent(QCloseEvent* event) {
    // No control box: while the removal runs, the window stays.
    if (removing_) {
        event->ignore();
        return;
    }
    event->accept();
    Form_Unload();
}

void Uninstall::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    for (QPushButton* way : {Cancel, CloseButton})
        if (way->isVisible() && way->isEnabled()) {
            way->click();
            break;
        }
}

void Uninstall::centreProgLab() {
    ProgLab->adjustSize();
    ProgLab->move(DoneFrame->width() / 2 - ProgLab->width() / 2,
                  DoneFrame->height() / 2 - ProgLab->height() / 2);
}

void Uninstall::pauseSeconds(int seconds) {
    EventPump pump(clock_);
    pump.pauseMs(qint64(seconds) * 1000);
}
