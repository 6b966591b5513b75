#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

class QSystemTrayIcon;

// The program's one notification-area icon. Only real activations are reported: a left click
// (leftClicked) and a right click or context-menu request (rightClicked, at the mouse).
class TrayIcon : public QObject {
    Q_OBJECT
public:
    static constexpr int kTipChars = 127;
    static constexpr int kInfoChars = 255;
    static constexpr int kInfoTitleChars = 63;

    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    // Whether a tray host (a status notifier or system tray) is there to show the icon.
    static bool hostAvailable();

    // Shows the icon with the tooltip "Tessaly Quillon".
    void AddTrayIcon();
    // flags 16: a balloon with the title and the text (info flags 1 information, 2 warning,
    // 3 the error icon); any other flags: the text becomes the tooltip. Texts too long for the
    // original's fields are cut the same way. Returns whether a tray host shows the icon.
    bool ModifyTrayIcon(const QString& text, const QString& title, quint32 infoFlags, quint32 flags);
    void RemoveTrayIcon();

    bool isAdded() const { return added_; }
    QString toolTip() const;
    // The last balloon's title asked for, for the log and the tests.
    QString lastBalloonTitle() const { return balloonTitle_; }

Q_SIGNALS:
    void leftClicked();
    void rightClicked(const QPoint& globalPos);

private:
    QSystemTrayIcon* icon_;
    bool added_ = false;
    QString balloonTitle_;
    QString balloonText_;
};
