/*
 * Forwards each call straight to the application's one clipboard and keeps no state, so a
 * QGuiApplication must exist first.
 */
#include "platform/ui/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

bool QtClipboard::hasText() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // mimeData can return null, which counts here as no text.
    return data && data->hasText();
}

QString QtClipboard::text() const {
    return QGuiApplication::clipboard()->text(QClipboard::Clipboard);
}

void QtClipboard::clear() {
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

void QtClipboard::setText(const QString& text) {
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}
