#pragma once

#include "MainWindowPort.h"
#include "platform/BrowserPort.h"
#include "platform/Clipboard.h"

#include <QPair>
#include <QStringList>
#include <functional>

class FakeClipboard : public Clipboard {
public:
    bool hasText() const override { return !content.isEmpty(); }
    QString text() const override { return content; }
    void clear() override {
        content.clear();
        ++clears;
    }
    void setText(const QString& text) override { content = text; }
    QString content;
    int clears = 0;
};

class RecordingBrowser : public BrowserPort {
public:
    using BrowserPort::open;
    void open(const QString& target, Offline offline, IEEvents* sink, bool raise) override {
        opened << qMakePair(target, offline);
        sinks << sink;
        raised << raise;
        if (onOpen) onOpen(target, sink);
    }
    // Plays the window coming up (e.g. attaching a stand-in window to the sink).
    std::function<void(const QString& target, IEEvents* sink)> onOpen;
    QList<QPair<QString, Offline>> opened;
    QList<IEEvents*> sinks; // nullptr: the main window's sink
    QList<bool> raised;
};

// Records what the core asks of the main window; the on* hooks play the user in the dialogs.
class FakeMainWindow : public MainWindowPort {
public:
    bool isVisible() const override { return visible; }
    void showNormal() override {
        calls << QStringLiteral("showNormal");
        visible = true;
        minimized = false;
    }
    void hide() override {
        calls << QStringLiteral("hide");
        visible = false;
    }
    void minimize() override {
        calls << QStringLiteral("minimize");
        minimized = true;
    }
    void activate() override { calls << QStringLiteral("activate"); }
    // A counted hold, as the window keeps it.
    void setEnabled(bool on) override {
        calls << (on ? QStringLiteral("enable") : QStringLiteral("disable"));
        if (!on)
            ++holds;
        else if (holds > 0)
            --holds;
        enabled = holds == 0;
    }
    QPoint position() const override { return pos; }
    void move(const QPoint& p) override {
        calls << QStringLiteral("move");
        pos = p;
    }
    QSize frameSize() const override { return size; }
    QSize screenSize() const override { return screen; }
    QRect workArea() const override { return work; }
    void beep() override { ++beeps; }
    void movePointerNearTopLeft() override { ++pointerMoves; }

    // The scripted user does what onAlarmDialog says and closes the dialog.
    void showAlarmDialog(std::function<void()> closed) override {
        run(QStringLiteral("Alarm"), onAlarmDialog);
        if (closed) closed();
    }
    void showBidForm() override { run(QStringLiteral("BidForm"), onBidForm); }
    void showAbout() override { run(QStringLiteral("About"), onAbout); }
    void showNewSetup() override { run(QStringLiteral("NewSetup"), onNewSetup); }
    void showLogin() override { run(QStringLiteral("Login"), onLogin); }
    void showCommentEditor() override {
        run(QStringLiteral("Comment"), onCommentEditor);
        commentOpen = true;
    }
    bool commentEditorVisible() const override { return commentOpen; }
    void popupItemMenu() override { run(QStringLiteral("ItemPopup"), onItemPopup); }
    // The window writes its tips from the options; TestContext plays that part.
    void rewriteToolbarTips() override {
        ++tipRewrites;
        if (onRewriteToolbarTips) onRewriteToolbarTips();
    }
    int tipRewrites = 0;
    std::function<void()> onRewriteToolbarTips;

    void showOpLog(const QString& text) override {
        opLogText = text;
        opLogShown = true;
    }
    void setOpLogText(const QString& text) override { opLogText = text; }
    void hideOpLog() override { opLogShown = false; }
    bool opLogVisible() const override { return opLogShown; }

    LayoutInputs layoutInputs() const override {
        LayoutInputs in = metrics;
        in.workAreaPx = work;
        return in;
    }
    void applyLayout(const MainLayout& l) override {
        calls << QStringLiteral("applyLayout");
        layouts << l;
    }
    void showDefaultDial(std::function<void()> closed) override {
        dialogs << QStringLiteral("DefaultDial");
        if (onDefaultDial) onDefaultDial(std::move(closed));
    }

    // The Auto List bar, the tray icon, the program's end and the other windows: recorded, and
    // the on* hooks play the window (a test may hand them to a real one).
    void showGroupItemAdd() override { open(QStringLiteral("GroupItemAdd"), onGroupItemAdd); }
    void addItemToList(const QString& itemNum) override {
        autoListed << itemNum;
        if (onAddItemToList) onAddItemToList(itemNum);
    }
    void updateLabNum(const QString& itemNum) override {
        autoListHovered << itemNum;
        if (onUpdateLabNum) onUpdateLabNum(itemNum);
    }
    void addTrayIcon() override { trayCall(QStringLiteral("add"), onAddTrayIcon); }
    void removeTrayIcon() override { trayCall(QStringLiteral("remove"), onRemoveTrayIcon); }
    bool modifyTrayIcon(const QString& text, const QString& title, quint32 iconFlags,
                        quint32 flags) override {
        trayChanges << TrayChange{text, title, iconFlags, flags};
        if (onModifyTrayIcon) onModifyTrayIcon(text, title, iconFlags, flags);
        return trayHost;
    }
    // Whether a tray host shows the icon (and its balloons).
    bool trayHost = true;
    void popupTrayMenu() override { trayCall(QStringLiteral("popup"), onPopupTrayMenu); }
    void quitProgram() override {
        ++quits;
        if (onQuit) onQuit();
    }
    // The question stays open until a test answers it through exitAnswer.
    void askExitUnsaved(const QString& text, std::function<void(UnsavedExitAnswer)> answered) override {
        exitQuestions << text;
        exitAnswer = std::move(answered);
    }
    QStringList exitQuestions;
    std::function<void(UnsavedExitAnswer)> exitAnswer;
    void showAddLink() override { open(QStringLiteral("AddLink"), onAddLink); }
    void showSetup() override { open(QStringLiteral("Setup"), onSetup); }
    void openGettingStarted() override { open(QStringLiteral("GettingStarted"), onGettingStarted); }
    void showDownLoader() override { open(QStringLiteral("DownLoader"), onDownLoader); }

    LayoutInputs metrics;
    QList<MainLayout> layouts;
    bool visible = true;
    bool minimized = false;
    bool enabled = true;
    int holds = 0;
    bool commentOpen = false;
    bool opLogShown = false;
    QString opLogText;
    QPoint pos{100, 100};
    QSize size{607, 420};
    QSize screen{1280, 1024};
    QRect work{0, 0, 1280, 994};
    int beeps = 0;
    int pointerMoves = 0;
    QStringList calls;   // window operations in order
    QStringList dialogs; // dialogs and menus opened, in order
    std::function<void()> onAlarmDialog, onBidForm, onAbout, onNewSetup, onLogin, onCommentEditor,
        onItemPopup;
    // Plays the default dial-up dialog; closed is what the opener wants done when it closes.
    std::function<void(std::function<void()> closed)> onDefaultDial;

    struct TrayChange {
        QString text;
        QString title;
        quint32 iconFlags = 0;
        quint32 flags = 0;
    };
    QStringList opened;          // the other windows opened, in order
    QStringList autoListed;      // numbers handed to the Auto List bar
    QStringList autoListHovered; // numbers the bar was asked to show
    QStringList tray;            // "add", "remove", "popup", in order
    QList<TrayChange> trayChanges;
    int quits = 0;
    std::function<void()> onGroupItemAdd, onAddTrayIcon, onRemoveTrayIcon, onPopupTrayMenu, onQuit, onAddLink,
        onSetup, onGettingStarted, onDownLoader;
    std::function<void(const QString&itemNum)> onAddItemToList, onUpdateLabNum;
    std::function<void(const QString& text, const QString& title, quint32 iconFlags, quint32 flags)>
        onModifyTrayIcon;

private:
    void run(const QString& name, const std::function<void()>& hook) {
        dialogs << name;
        if (hook) hook();
    }
    void open(const QString& name, const std::function<void()>& hook) {
        opened << name;
        if (hook) hook();
    }
    void trayCall(const QString& name, const std::function<void()>& hook) {
        tray << name;
        if (hook) hook();
    }
};
