#pragma once

#include <QString>

namespace Updater {
// The failure's message box: title "Swapstep", the description as plain text, OK.
void showFailureBox(const QString& description);
} // namespace Updater
