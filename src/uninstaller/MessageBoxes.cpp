/*
 * Shows each message in a modal box and returns Ok however it was closed.
 */
#include "uninstaller/MessageBoxes.h"

#include <QMessageBox>

Dialogs::Answer MessageBoxes::message(const Message& message) {
    QMessageBox box(QMessageBox::NoIcon, message.title, message.text, QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return Answer::Ok;
}
