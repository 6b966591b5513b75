// HNUninstall "<program folder>/ST6UNST.LOG": removes the installed program, with or without
// its settings.
#include "platform/Clock.h"
#include "uninstaller/MessageBoxes.h"
#include "uninstaller/Uninstall.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    SystemClock clock;
    MessageBoxes dialogs;
    Uninstall window(Uninstaller::Places::fromEnvironment(), clock, dialogs);
    if (!window.Form_Load(QCoreApplication::arguments().mid(1))) return 1;
    window.show();
    return app.exec();
}
