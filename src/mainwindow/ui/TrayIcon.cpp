/*
 * Wraps a QSystemTrayIcon and turns its activation reasons into two click signals. One call serves
 * both tooltip and balloon, chosen by its flags value. Whether the icon was added is tracked here,
 * apart from whether a tray host exists, and the results combine both.
 */
#include "mainwindow/ui/TrayIcon.h"

#include "ui/ImageList.h"

#include <QCursor>
#include <QSystemTrayIcon>

TrayIcon::TrayIcon(QObject* parent) : QObject(parent), icon_(new QSystemTrayIcon(this)) {
    icon_->setIcon(ImageList::Icon(1));
    // Other reasons, such as a double or middle click, emit nothing.
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            Q_EMIT leftClicked();
        else if (reason == QSystemTrayIcon::Context)
            Q_EMIT rightClicked(QCursor::pos());
    });
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::hostAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::AddTrayIcon() {
    icon_->setToolTip(QStringLiteral("Tessaly Quillon"));
    icon_->show();
    added_ = true;
}

bool TrayIcon::ModifyTrayIcon(const QString& text, const QString& title, quint32 infoFlags, quint32 flags) {
    if (flags == 16) {
        // Both texts are stored before the host is checked, so lastBalloonTitle() also reports a
        // balloon that could not be shown.
        balloonTitle_ = title.left(kInfoTitleChars);
        balloonText_ = text.left(kInfoChars);
        QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::NoIcon;
        switch (infoFlags) {
        case 1:
            icon = QSystemTrayIcon::Information;
            break;
        case 2:
            icon = QSystemTrayIcon::Warning;
            break;
        case 3:
            icon = QSystemTrayIcon::Critical;
            break;
        default:
            break;
        }
        // Without a host there is nowhere to show a balloon.
        if (!added_ || !hostAvailable() || !QSystemTrayIcon::supportsMessages()) return false;
        // An error's balloon stays until it is clicked; the others go after the usual time.
        icon_->showMessage(balloonTitle_, balloonText_, icon, icon == QSystemTrayIcon::Critical ? 0 : 10000);
        return true;
    }
    // The text is set even when the result is false, but a later AddTrayIcon() replaces it with
    // the default tooltip.
    icon_->setToolTip(text.left(kTipChars));
    return added_ && hostAvailable();
}

void TrayIcon::RemoveTrayIcon() {
    icon_->hide();
    added_ = false;
}

QString TrayIcon::toolTip() const {
    return icon_->toolTip();
}
