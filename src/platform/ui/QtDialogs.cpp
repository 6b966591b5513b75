#include "platform/ui/QtDialogs.h"

#include "platform/FileChoice.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

namespace {

QMessageBox::StandardButton standardOf(Dialogs::Answer answer) {
    switch (answer) {
    case Dialogs::Answer::Ok:
        return QMessageBox::Ok;
    case Dialogs::Answer::Cancel:
        return QMessageBox::Cancel;
    case Dialogs::Answer::Yes:
        return QMessageBox::Yes;
    case Dialogs::Answer::No:
        return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

QMessageBox::StandardButtons buttonsOf(Dialogs::Buttons buttons) {
    switch (buttons) {
    case Dialogs::Buttons::Ok:
        return QMessageBox::Ok;
    case Dialogs::Buttons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case Dialogs::Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case Dialogs::Buttons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon iconOf(Dialogs::Icon icon) {
    switch (icon) {
    case Dialogs::Icon::None:
        return QMessageBox::NoIcon;
    case Dialogs::Icon::Information:
        return QMessageBox::Information;
    case Dialogs::Icon::Question:
        return QMessageBox::Question;
    case Dialogs::Icon::Warning:
        return QMessageBox::Warning;
    case Dialogs::Icon::Critical:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// A box closed without a button (Esc, the window's close) answers with its escape button: Cancel
// or No when the box has one, else its only button.
Dialogs::Answer answerOf(int clicked, Dialogs::Buttons buttons) {
    switch (clicked) {
    case QMessageBox::Ok:
        return Dialogs::Answer::Ok;
    case QMessageBox::Cancel:
        return Dialogs::Answer::Cancel;
    case QMessageBox::Yes:
        return Dialogs::Answer::Yes;
    case QMessageBox::No:
        return Dialogs::Answer::No;
    default:
        break;
    }
    switch (buttons) {
    case Dialogs::Buttons::Ok:
        return Dialogs::Answer::Ok;
    case Dialogs::Buttons::YesNo:
        return Dialogs::Answer::No;
    default:
        return Dialogs::Answer::Cancel;
    }
}

void plainLabels(QWidget* dialog) {
    for (QLabel* label : dialog->findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
}

// A notice stands over the window that asked, and as that window's child it would go with it: a
// window that closes right after it raised one (the download window as the browser refuses to
// open) would take it away unread. As the asker closes, the notice passes to the heir (the main
// window, or no window) and stays shown.
class NoticeKeeper : public QObject {
public:
    NoticeKeeper(QMessageBox* box, QWidget* asker, QWidget* heir) : QObject(box), box_(box), heir_(heir) {
        asker->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // A window the user minimises hides spontaneously and keeps its boxes.
        const bool closing =
            (e->type() == QEvent::Hide && !e->spontaneous()) || e->type() == QEvent::DeferredDelete;
        if (closing) {
            watched->removeEventFilter(this);
            handOver();
        }
        return false;
    }

private:
    void handOver() {
        const bool shown = box_->isVisible();
        QWidget* heir = heir_.data();
        if (heir && !heir->isVisible()) heir = nullptr;
        box_->setParent(heir, box_->windowFlags());
        if (!heir) box_->setWindowModality(Qt::ApplicationModal);
        if (!shown) return;
        QtDialogs::inFront(box_, heir);
        box_->show();
    }

    QMessageBox* box_;
    QPointer<QWidget> heir_;
};

} // namespace

bool QtDialogs::noticeGoesOn() const {
    return QThread::currentThread()->loopLevel() > 0 || (waitBelow_ && waitBelow_());
}

QString QtDialogs::titleOr(const QString& title) const {
    return title.isEmpty() ? programTitle_ : title;
}

QString QtDialogs::qtFilter(const QString& filter) {
    if (!filter.contains(u'|')) return filter;
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString name = parts.at(i);
        if (name.contains(u'(')) name = name.left(name.indexOf(u'(')).trimmed();
        out << name + QStringLiteral(" (") + QString(parts.at(i + 1)).replace(u';', u' ') + u')';
    }
    return out.join(QStringLiteral(";;"));
}

QWidget* QtDialogs::owner() const {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    // The window that asked is the one the user works in: a box owned by the main window would
    // open behind a modeless dialog kept on top (the settings dialog).
    if (QWidget* active = QApplication::activeWindow())
        if (active->isVisible() && active->windowType() != Qt::Popup) return active;
    return parent_;
}

void QtDialogs::inFront(QWidget* box, const QWidget* owner) {
    // Above the program's windows kept on top (the settings dialog, the wizard, the Auto List
    // bar), which would hide it otherwise; and above everything when there is no window to
    // stand in front of (the second start's box).
    bool onTop = !owner;
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w != box && w->isVisible() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip &&
            w->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            onTop = true;
    if (onTop) box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QTimer::singleShot(0, box, [box] {
        box->raise();
        box->activateWindow();
    });
}

void QtDialogs::giveBack(QWidget* owner) {
    // The window manager hands the focus to a window of its choosing when a box closes (the main
    // window, disabled behind the settings dialog): the window that asked takes it back.
    if (!owner) return;
    QTimer::singleShot(0, owner, [owner] {
        if (owner->isVisible()) owner->activateWindow();
    });
}

void QtDialogs::fitTitle(QMessageBox* box) {
    // The window manager cuts a title wider than the box ("Inva...word"): widen the box to it.
    QFont font = box->font();
    font.setBold(true);
    const int need = QFontMetrics(font).horizontalAdvance(box->windowTitle()) + kTitleBarExtra;
    if (QGridLayout* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(need, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0,
                      1, grid->columnCount());
}

Dialogs::Answer QtDialogs::message(const Message& m) {
    QWidget* by = owner();
    // A notice has nothing to answer: it opens without a loop of its own and the program goes on
    // at once, so no wait below it is held until it is closed.
    const bool notice = m.buttons == Buttons::Ok && noticeGoesOn();
    auto* box = new QMessageBox(iconOf(m.icon), titleOr(m.title), m.text, buttonsOf(m.buttons), by);
    box->setTextFormat(Qt::PlainText);
    plainLabels(box);
    fitTitle(box);
    const QMessageBox::StandardButton def = standardOf(m.defaultButton);
    if (box->button(def)) box->setDefaultButton(def);
    if (m.systemModal) {
        box->setWindowModality(Qt::ApplicationModal);
        box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    } else if (box->parentWidget()) {
        box->setWindowModality(Qt::WindowModal);
    } else {
        box->setWindowModality(Qt::ApplicationModal);
    }
    inFront(box, by);
    if (notice) {
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Its owner when it is answered: the asker, or the heir once the asker closed.
        QObject::connect(box, &QDialog::finished, box, [box] { giveBack(box->parentWidget()); });
        if (by && by != parent_) new NoticeKeeper(box, by, parent_);
        box->show();
        return Answer::Ok;
    }
    // A window closed meanwhile may take its boxes with it.
    const QPointer<QMessageBox> kept(box);
    const int clicked = box->exec();
    giveBack(by);
    delete kept.data();
    return answerOf(clicked, m.buttons);
}

std::optional<QString> QtDialogs::input(const QString& prompt, const QString& title, const QString& initial) {
    QWidget* by = owner();
    QInputDialog dialog(by);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(titleOr(title));
    dialog.setLabelText(prompt);
    dialog.setTextValue(initial);
    plainLabels(&dialog);
    inFront(&dialog, by);
    const int result = dialog.exec();
    giveBack(by);
    if (result != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

QString QtDialogs::preselected(const QString& qtFilters) {
    const QStringList list = qtFilters.split(QStringLiteral(";;"));
    return list.size() > 1 ? list.at(1) : list.value(0);
}

std::optional<QString> QtDialogs::openFile(const QString& title, const QString& filter) {
    const QString filters = qtFilter(filter);
    QString selected = preselected(filters);
    const QString chosen =
        QFileDialog::getOpenFileName(owner(), titleOr(title), QString(), filters, &selected);
    if (chosen.isEmpty()) return std::nullopt;
    return chosen;
}

std::optional<QString> QtDialogs::saveFile(const QString& title, const QString& filter,
                                           const QString& suggested) {
    return askSaveName(title, filter, suggested, true);
}

std::optional<QString> QtDialogs::saveFolderName(const QString& title, const QString& filter,
                                                 const QString& suggested) {
    return askSaveName(title, filter, suggested, false);
}

std::optional<QString> QtDialogs::askSaveName(const QString& title, const QString& filter,
                                              const QString& suggested, bool typeExtension) {
    QFileDialog dialog(owner(), titleOr(title), FileChoice::startPath(lastSaveFolder_, suggested),
                       qtFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets the chosen type's, and the overwrite question asks
    // about that file.
    const auto suffixOf = [&dialog](const QString& type) {
        dialog.setDefaultSuffix(FileChoice::typeExtension(type));
    };
    if (typeExtension) {
        suffixOf(dialog.selectedNameFilter());
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, suffixOf);
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QString chosen = dialog.selectedFiles().value(0);
    if (chosen.isEmpty()) return std::nullopt;
    lastSaveFolder_ = QFileInfo(chosen).absolutePath();
    return chosen;
}

std::optional<quint32> QtDialogs::chooseColor(quint32 initial) {
    const QColor start(int(initial & 0xFF), int((initial >> 8) & 0xFF), int((initial >> 16) & 0xFF));
    const QColor c = QColorDialog::getColor(start, owner(), titleOr(QString()));
    if (!c.isValid()) return std::nullopt;
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}
