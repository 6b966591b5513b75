#pragma once

#include "MainWindowPort.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

class CommentEditor;
class DefaultDialWindow;
class GroupItemAddBar;
class GridView;
class MenuArray;
class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QToolBar;
class SetupDialog;
class TrayIcon;
struct Context;

// The main window: toolbar, item-number row, item grid, status bar, menus and the log box. It
// is thin: every event goes to the core's handler, and what the core writes into the context
// is mirrored here. It is also the port through which the core reaches the windows.
class MainWindow : public QMainWindow, public MainWindowPort {
    Q_OBJECT
public:
    MainWindow(Context& ctx, TrayIcon& tray, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Toolbar button by key ("BidSetup", "Add", ...); for tests and the tray.
    QAction* toolbarAction(const QString& key) const { return toolbarActions_.value(key); }
    QLineEdit* itemNumBox() const { return itemNumBox_; }
    GridView* grid() const { return grid_; }
    QMenu* trayMenu() const { return trayMenu_; }
    QLabel* msgLab() const { return msgLab_; }
    QPlainTextEdit* opLog() const { return opLog_; }
    // Copies what the core changed into the widgets that have no signal of their own.
    void mirror();

    // MainWindowPort.
    bool isVisible() const override;
    void showNormal() override;
    void hide() override;
    void minimize() override;
    void activate() override;
    void setEnabled(bool enabled) override;
    QPoint position() const override;
    void move(const QPoint& topLeft) override;
    QSize frameSize() const override;
    QSize screenSize() const override;
    QRect workArea() const override;
    void beep() override;
    void movePointerNearTopLeft() override;
    void showAlarmDialog(std::function<void()> closed) override;
    void showBidForm() override;
    void showAbout() override;
    void showNewSetup() override;
    void showLogin() override;
    void showCommentEditor() override;
    bool commentEditorVisible() const override;
    void popupItemMenu() override;
    void rewriteToolbarTips() override;
    void showOpLog(const QString& text) override;
    void setOpLogText(const QString& text) override;
    void hideOpLog() override;
    bool opLogVisible() const override;
    LayoutInputs layoutInputs() const override;
    void applyLayout(const MainLayout& layout) override;
    void showDefaultDial(std::function<void()> closed) override;
    void showGroupItemAdd() override;
    void addItemToList(const QString& itemNum) override;
    void updateLabNum(const QString& itemNum) override;
    void addTrayIcon() override;
    void removeTrayIcon() override;
    bool modifyTrayIcon(const QString& text, const QString& title, quint32 iconFlags, quint32 flags) override;
    void popupTrayMenu() override;
    void quitProgram() override;
    void askExitUnsaved(const QString& text, std::function<void(UnsavedExitAnswer)> answered) override;
    void showAddLink() override;
    void showSetup() override;
    void openGettingStarted() override;
    void showDownLoader() override;

    // The About box, made by the program (the start form itself).
    void setAboutBox(QWidget* about) { about_ = about; }
    // The default dial-up dialog once it has been opened; for tests.
    DefaultDialWindow* defaultDial() const { return defaultDial_.get(); }

Q_SIGNALS:
    // The program is ending: whoever drives the pump and the browser windows stops them first.
    void quitting();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildControls();
    void buildToolbar();
    void buildMenus();
    void buildTrayMenu();
    void fillCategoryMenu(QMenu* menu, MenuArray& array, void (*handler)(Context&, int));
    void fillListMenu(QMenu* menu, MenuArray& array, void (*handler)(Context&, int), QAction* after);
    int px(int twips) const;
    // The status line's text, cut with "…" to the line's width.
    void showStatus(const QString& text);
    void fitItemNumBox();
    // mirror() once control is back in the event loop; several asks make one.
    void mirrorSoon();

    Context& ctx_;
    TrayIcon& tray_;
    QFrame* tbFrame_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QHash<QString, QAction*> toolbarActions_;
    QLineEdit* itemNumBox_ = nullptr;
    QLabel* itemNumLab_ = nullptr;
    QLabel* highBidderLab_ = nullptr;
    QLabel* timeRemainLab_ = nullptr;
    GridView* grid_ = nullptr;
    QFrame* statusBar_ = nullptr;
    QLabel* msgLab_ = nullptr;
    QLabel* soundIcon_ = nullptr;
    QLabel* timeIs_ = nullptr;
    QLabel* timeToUpdateLab_ = nullptr;
    QPlainTextEdit* opLog_ = nullptr;
    QMenu* selectCatMenu_ = nullptr;
    QMenu* deleteCatMenu_ = nullptr;
    QMenu* popupCatMenu_ = nullptr;
    QMenu* itemPopup_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QAction* connect_ = nullptr;
    QAction* hangup_ = nullptr;
    QAction* autoRun_ = nullptr;
    QAction* keepOnTop_ = nullptr;
    QAction* autoAdd_ = nullptr;
    QPointer<CommentEditor> comment_;
    QPointer<GroupItemAddBar> groupAdd_;
    QPointer<QWidget> about_;
    std::unique_ptr<DefaultDialWindow> defaultDial_;
    // What the last opener of the default dial-up dialog wants done when it closes.
    std::function<void()> defaultDialClosed_;
    // The settings dialog, made on first use and kept (it is modeless).
    std::unique_ptr<SetupDialog> setup_;
    // The key event last acted on and where: the same event passed up to a parent is not new.
    // (Qt makes key events on the stack, so a new one may reuse the address of the last.)
    struct KeySeen {
        const QEvent* event = nullptr;
        QPointer<QWidget> widget;
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        quint64 timestamp = 0;
    };
    KeySeen pressSeen_, releaseSeen_;
    int soundImageShown_ = 0;
    // Holds taken by setEnabled(false) and not yet released.
    int disableHolds_ = 0;
    bool closing_ = false;
    bool mirrorQueued_ = false;
    // The status line's whole text.
    QString statusText_;
    // The My Bid column's width in twips, as the last layout gave it.
    int column2Width_ = 2000;
    int column4Width_ = 750;
};
