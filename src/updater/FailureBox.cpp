/*
 * Shows a failure in a modal box and returns only once it is closed.
 */
#include "updater/FailureBox.h"

#include "updater/Updater.h"

#include <QMessageBox>

namespace Updater {

void showFailureBox(const QString& description) {
    QMessageBox box(QMessageBox::NoIcon, kTitle, description, QMessageBox::Ok);
    // Automatic detection could take angle brackets in the description for markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace Updater
