#pragma once

#include "WindowLayout.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <functional>

// What the core asks of the main window and of the windows it opens. The window implements it;
// tests record the calls and script what a user does in the dialogs. Geometry is in pixels.
class MainWindowPort {
public:
    virtual ~MainWindowPort() = default;

    // The main window itself.
    virtual bool isVisible() const = 0;
    // Normal state (not minimised) and visible.
    virtual void showNormal() = 0;
    virtual void hide() = 0;
    // Minimise: into the notification area when a tray host exists, else an ordinary minimise.
    virtual void minimize() = 0;
    // Gives the program's window the input focus.
    virtual void activate() = 0;
    // A counted hold: setEnabled(false) takes a hold, setEnabled(true) releases one. While any
    // hold is left the window takes no keyboard or mouse input; its timers run on. Each dialog
    // that disables the window releases its own hold, so the window is enabled only once the
    // last one has closed.
    virtual void setEnabled(bool enabled) = 0;
    virtual QPoint position() const = 0;
    virtual void move(const QPoint& topLeft) = 0;
    virtual QSize frameSize() const = 0;
    virtual QSize screenSize() const = 0;
    // The desktop less panels; nothing when it cannot be read.
    virtual QRect workArea() const = 0;
    virtual void beep() = 0;
    // The end-of-auction alarm's pointer move, near the screen's top left corner.
    virtual void movePointerNearTopLeft() = 0;

    // Modal dialogs the engine does not wait for: each returns at once, with the dialog open and
    // the program's loop going on; closed runs once it has closed.
    virtual void showAlarmDialog(std::function<void()> closed) = 0;
    virtual void showBidForm() = 0;
    virtual void showAbout() = 0;
    // The first-run wizard, modal: returns once it has closed. Opened from the event loop only.
    virtual void showNewSetup() = 0;
    // The login gate, modal: returns once it has closed. Opened from the event loop only.
    virtual void showLogin() = 0;

    // The modeless comment editor, opened for CommentItem; nothing when it is already open.
    virtual void showCommentEditor() = 0;
    virtual bool commentEditorVisible() const = 0;

    // The item popup menu at the mouse.
    virtual void popupItemMenu() = 0;

    // The options the toolbar's tips name (the Update All scope, the clock's source) changed: the
    // window writes those tips again.
    virtual void rewriteToolbarTips() = 0;

    // The log box laid over the grid.
    virtual void showOpLog(const QString& text) = 0;
    virtual void setOpLogText(const QString& text) = 0;
    virtual void hideOpLog() = 0;
    virtual bool opLogVisible() const = 0;

    // The window's metrics for the layouts (caption and menu heights, label sizes, screen).
    virtual LayoutInputs layoutInputs() const { return {}; }
    // Places every control as the layout says (twips) and gives grid column 1 its width.
    virtual void applyLayout(const MainLayout& layout) { (void)layout; }

    // The modeless default dial-up dialog, loaded afresh; closed runs each time it closes.
    virtual void showDefaultDial(std::function<void()> closed) = 0;
    // The Auto List bar, made when none is open, shown and raised.
    virtual void showGroupItemAdd() = 0;
    // The open Auto List bar toggles the number in its list; nothing when no bar is open.
    virtual void addItemToList(const QString& itemNum) = 0;
    // The open Auto List bar shows a hovered number (empty: its count); nothing without a bar.
    virtual void updateLabNum(const QString& itemNum) = 0;

    // The notification-area icon: shown, removed, and its text and title with icon flags (3 the
    // error icon) and flags (16 a balloon, else the tooltip). Returns whether a tray host shows
    // the icon, and so the balloon.
    virtual void addTrayIcon() = 0;
    virtual void removeTrayIcon() = 0;
    virtual bool modifyTrayIcon(const QString& text, const QString& title, quint32 iconFlags,
                                quint32 flags) = 0;
    // Pops the notification-area menu up at the mouse.
    virtual void popupTrayMenu() = 0;

    // Ends the program's event loop; the program leaves as soon as the handler returns.
    virtual void quitProgram() = 0;
    enum class UnsavedExitAnswer { TryAgain, ExitAnyway, Cancel };
    // Asks whether to end though the item list could not be saved (Try Again, Exit Anyway,
    // Cancel). Returns at once, before the answer: no event loop runs above the caller's waits;
    // answered runs once the box is closed.
    virtual void askExitUnsaved(const QString& text, std::function<void(UnsavedExitAnswer)> answered) = 0;
    // The dialog AddLink, modal; returns at once with it open.
    virtual void showAddLink() = 0;
    // The settings dialog, modeless.
    virtual void showSetup() = 0;
    // Help > Getting Started in its browser view.
    virtual void openGettingStarted() = 0;
    // The download window, made and loaded when it is not open.
    virtual void showDownLoader() = 0;
};
