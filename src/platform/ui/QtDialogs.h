#pragma once

#include "platform/Dialogs.h"

#include <QPointer>
#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

// The Dialogs port over QMessageBox, QInputDialog and QFileDialog. Every text is shown as plain
// text, so a site's or a user's "<b>" stays "<b>". A message without a title shows the program's
// title; a system-modal message blocks the whole program and stays on top.
// Filters may be given as "Name|pattern|Name|pattern" pairs or in Qt's "Name (pattern);;..." form.
class QtDialogs : public Dialogs {
public:
    // programTitle: the title of a message without one.
    explicit QtDialogs(QString programTitle, QWidget* parent = nullptr)
        : programTitle_(std::move(programTitle)), parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }
    // Whether one of the engine's waits is below the caller (the pump's engaged()).
    void setWaitBelow(std::function<bool()> waitBelow) { waitBelow_ = std::move(waitBelow); }

    Answer message(const Message& message) override;
    std::optional<QString> input(const QString& prompt, const QString& title,
                                 const QString& initial) override;
    std::optional<QString> openFile(const QString& title, const QString& filter) override;
    std::optional<QString> saveFile(const QString& title, const QString& filter,
                                    const QString& suggested) override;
    std::optional<QString> saveFolderName(const QString& title, const QString& filter,
                                          const QString& suggested) override;
    std::optional<quint32> chooseColor(quint32 initial) override;

    // The filter in Qt's form. The Open dialog preselects the second filter when there are
    // several: the program's lists name "All Files" first and the type it wants second.
    static QString qtFilter(const QString& filter);
    // The filter the Open dialog preselects, of filters in Qt's form.
    static QString preselected(const QString& qtFilters);
    QString titleOr(const QString& title) const;

    // The window a box opens over: the open modal dialog when there is one (a box owned by the
    // window it blocks would be blocked itself), else the active window, else the parent.
    QWidget* owner() const;
    // Keeps a box above the program's windows that stay on top (above everything when it has no
    // owner) and raises it when it shows.
    static void inFront(QWidget* box, const QWidget* owner);
    static void giveBack(QWidget* owner);
    // Makes a message box wide enough for its whole title.
    static void fitTitle(QMessageBox* box);
    // What a title bar needs beside its text: the buttons and the frame.
    static constexpr int kTitleBarExtra = 110;

private:
    std::optional<QString> askSaveName(const QString& title, const QString& filter, const QString& suggested,
                                       bool typeExtension);
    // A notice opens without a loop of its own wherever something goes on beneath it: inside
    // the program's loop or one of its waits. Before the loop runs (a start-up box, the second
    // start's), nothing would show it, so it waits to be answered.
    bool noticeGoesOn() const;

    QString programTitle_;
    QPointer<QWidget> parent_;
    // Where the last save dialog of this run was answered; the next one starts there.
    QString lastSaveFolder_;
    std::function<bool()> waitBelow_;
};
